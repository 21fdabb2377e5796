<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>platform</name>
    <message>
        <source>Cannot assign nil to a %1.</source>
        <translation>nil を %1 に代入できません。</translation>
    </message>
    <message>
        <source>Cannot assign a %1 to a %2.</source>
        <translation>%1 を %2 に代入できません。</translation>
    </message>
    <message>
        <source>No component class was given.</source>
        <translation>コンポーネントクラスが指定されていません。</translation>
    </message>
    <message>
        <source>Class %1 cannot be created: it has no constructor taking an owner.</source>
        <translation>クラス %1 を作成できません: 所有者を受け取るコンストラクタがありません。</translation>
    </message>
    <message>
        <source>List index out of bounds (%1).</source>
        <translation>リストのインデックスが範囲を超えています (%1)。</translation>
    </message>
    <message>
        <source>A component named %1 already exists.</source>
        <translation>%1 という名前のコンポーネントはすでに存在します。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a valid component name.</source>
        <translation>&quot;%1&quot; はコンポーネント名として無効です。</translation>
    </message>
    <message>
        <source>Class %1 not found.</source>
        <translation>クラス %1 が見つかりません。</translation>
    </message>
    <message>
        <source>the class %1 is not registered</source>
        <translation>クラス %1 は登録されていません</translation>
    </message>
    <message>
        <source>the component %1 named by the property %2 was not found</source>
        <translation>プロパティ %2 が参照するコンポーネント %1 が見つかりません</translation>
    </message>
    <message>
        <source>invalid value for the property %1</source>
        <translation>プロパティ %1 の値が無効です</translation>
    </message>
    <message>
        <source>the class %1 has no property %2</source>
        <translation>クラス %1 にプロパティ %2 はありません</translation>
    </message>
    <message>
        <source>the property %1 holds no object with properties</source>
        <translation>プロパティ %1 はプロパティを持つオブジェクトではありません</translation>
    </message>
    <message>
        <source>the property %1 cannot be written</source>
        <translation>プロパティ %1 には書き込めません</translation>
    </message>
    <message>
        <source>%1 is not an element of the property %2</source>
        <translation>%1 はプロパティ %2 の要素ではありません</translation>
    </message>
    <message>
        <source>the method %1 of the property %2 was not found in %3</source>
        <translation>プロパティ %2 のメソッド %1 が %3 に見つかりません</translation>
    </message>
    <message>
        <source>the property %1 has a type that cannot be read</source>
        <translation>プロパティ %1 は読み込めない型です</translation>
    </message>
    <message>
        <source>No component was given to read into.</source>
        <translation>読み込み先のコンポーネントが指定されていません。</translation>
    </message>
    <message>
        <source>Resource %1 not found.</source>
        <translation>リソース %1 が見つかりません。</translation>
    </message>
    <message>
        <source>The stream is too large to read (%1 bytes; at most %2).</source>
        <translation>ストリームが大きすぎて読み込めません (%1 バイト、最大 %2)。</translation>
    </message>
    <message>
        <source>Components are nested deeper than %1 levels.</source>
        <translation>コンポーネントの入れ子が %1 階層を超えています。</translation>
    </message>
    <message>
        <source>The property %1 of %2 has a type that cannot be written.</source>
        <translation>%2 のプロパティ %1 は書き出せない型です。</translation>
    </message>
    <message>
        <source>Objects are nested deeper than %1 levels in the property %2.</source>
        <translation>プロパティ %2 のオブジェクトの入れ子が %1 階層を超えています。</translation>
    </message>
    <message>
        <source>No component was given to write.</source>
        <translation>書き出すコンポーネントが指定されていません。</translation>
    </message>
    <message>
        <source>Error reading the component stream at line %1: %2</source>
        <translation>コンポーネントストリームの読み込みエラー (%1 行目): %2</translation>
    </message>
    <message>
        <source>invalid character &apos;%1&apos;</source>
        <translation>無効な文字 &apos;%1&apos;</translation>
    </message>
    <message>
        <source>invalid character (byte %1)</source>
        <translation>無効な文字 (バイト %1)</translation>
    </message>
    <message>
        <source>a name is longer than %1 characters</source>
        <translation>名前が %1 文字を超えています</translation>
    </message>
    <message>
        <source>invalid number</source>
        <translation>無効な数値</translation>
    </message>
    <message>
        <source>a number is too long</source>
        <translation>数値が長すぎます</translation>
    </message>
    <message>
        <source>the number %1 is out of range</source>
        <translation>数値 %1 は範囲外です</translation>
    </message>
    <message>
        <source>unterminated string</source>
        <translation>文字列が閉じられていません</translation>
    </message>
    <message>
        <source>a string is not valid UTF-8 text</source>
        <translation>文字列が正しい UTF-8 テキストではありません</translation>
    </message>
    <message>
        <source>invalid character code in a string</source>
        <translation>文字列中の文字コードが無効です</translation>
    </message>
    <message>
        <source>the end of the text</source>
        <translation>テキストの終わり</translation>
    </message>
    <message>
        <source>a value</source>
        <translation>値</translation>
    </message>
    <message>
        <source>%1 expected but %2 found</source>
        <translation>%1 が必要ですが %2 があります</translation>
    </message>
    <message>
        <source>inherited and inline objects are not supported</source>
        <translation>inherited と inline のオブジェクトには対応していません</translation>
    </message>
    <message>
        <source>objects are nested deeper than %1 levels</source>
        <translation>オブジェクトの入れ子が %1 階層を超えています</translation>
    </message>
    <message>
        <source>the stream holds more than %1 objects</source>
        <translation>ストリームのオブジェクトが %1 個を超えています</translation>
    </message>
    <message>
        <source>the stream holds more than %1 properties</source>
        <translation>ストリームのプロパティが %1 個を超えています</translation>
    </message>
    <message>
        <source>a class name</source>
        <translation>クラス名</translation>
    </message>
    <message>
        <source>a string</source>
        <translation>文字列</translation>
    </message>
    <message>
        <source>a set element</source>
        <translation>集合の要素</translation>
    </message>
    <message>
        <source>a property value</source>
        <translation>プロパティ値</translation>
    </message>
    <message>
        <source>Method %1 with parameters %2 not found in class %3.</source>
        <translation>パラメータ %2 のメソッド %1 がクラス %3 に見つかりません。</translation>
    </message>
    <message>
        <source>Method %1 that tells whether %2 is stored was not found in class %3.</source>
        <translation>%2 を保存するかどうかを返すメソッド %1 がクラス %3 に見つかりません。</translation>
    </message>
    <message>
        <source>Stream read error.</source>
        <translation>ストリームの読み込みエラーです。</translation>
    </message>
    <message>
        <source>Stream write error.</source>
        <translation>ストリームの書き込みエラーです。</translation>
    </message>
    <message>
        <source>A memory stream cannot grow beyond %1 bytes.</source>
        <translation>メモリストリームは %1 バイトを超えて大きくできません。</translation>
    </message>
    <message>
        <source>Invalid stream position %1.</source>
        <translation>ストリームの位置 %1 は無効です。</translation>
    </message>
    <message>
        <source>Invalid stream size %1.</source>
        <translation>ストリームのサイズ %1 は無効です。</translation>
    </message>
    <message>
        <source>Cannot write the file %1: %2</source>
        <translation>ファイル %1 に書き込めません: %2</translation>
    </message>
    <message>
        <source>Cannot open the file %1: %2</source>
        <translation>ファイル %1 を開けません: %2</translation>
    </message>
    <message>
        <source>Cannot read the file %1: %2</source>
        <translation>ファイル %1 を読み込めません: %2</translation>
    </message>
    <message>
        <source>Unknown property: &quot;%1&quot;.</source>
        <translation>不明なプロパティ: &quot;%1&quot;。</translation>
    </message>
    <message>
        <source>Property %1 is not an event.</source>
        <translation>プロパティ %1 はイベントではありません。</translation>
    </message>
    <message>
        <source>Property %1 cannot be written.</source>
        <translation>プロパティ %1 には書き込めません。</translation>
    </message>
    <message>
        <source>Invalid value for property %1.</source>
        <translation>プロパティ %1 の値が無効です。</translation>
    </message>
</context>
</TS>
