<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>platform</name>
    <message>
        <source>&apos;%1&apos; is not a valid colour value.</source>
        <translation>&apos;%1&apos; は有効な色の値ではありません。</translation>
    </message>
    <message>
        <source>Canvas does not allow drawing.</source>
        <translation>キャンバスは描画できません。</translation>
    </message>
</context>
</TS>
