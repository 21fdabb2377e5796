<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>platform</name>
    <message>
        <source>Confirm</source>
        <translation>確認</translation>
    </message>
    <message>
        <source>Delete record?</source>
        <translation>レコードを削除しますか?</translation>
    </message>
    <message>
        <source>There is not enough memory for this edit; it was cancelled.</source>
        <translation>メモリが足りないため、この編集を取り消しました。</translation>
    </message>
    <message>
        <source>Grid index out of range (%1).</source>
        <translation>グリッドのインデックスが範囲外です (%1)。</translation>
    </message>
    <message>
        <source>%1, row %2</source>
        <translation>%1、%2 行目</translation>
    </message>
    <message>
        <source>row %1</source>
        <translation>%1 行目</translation>
    </message>
    <message>
        <source>row %1 of %2</source>
        <translation>%2 行中 %1 行目</translation>
    </message>
    <message>
        <source>about row %1</source>
        <translation>約 %1 行目</translation>
    </message>
</context>
</TS>
