<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>qvChgCompo</name>
    <message>
        <source>No component was given to replace.</source>
        <translation>置き換えるコンポーネントが指定されていません。</translation>
    </message>
    <message>
        <source>No class was given to replace %1 with.</source>
        <translation>%1 を置き換えるクラスが指定されていません。</translation>
    </message>
    <message>
        <source>%1 cannot be replaced by a %2: %2 is not %3 or a descendant of it.</source>
        <translation>%1 を %2 で置き換えることはできません: %2 は %3 でもその子孫でもありません。</translation>
    </message>
    <message>
        <source>%1 cannot be replaced by a %2: a %2 has a parent and a %3 has none.</source>
        <translation>%1 を %2 で置き換えることはできません: %2 には親があり、%3 には親がありません。</translation>
    </message>
</context>
</TS>
