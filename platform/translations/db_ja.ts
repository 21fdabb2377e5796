<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>platform</name>
    <message>
        <source>The sample database %1 cannot be read.</source>
        <translation>サンプルデータベース %1 を読み込めません。</translation>
    </message>
    <message>
        <source>The copy of the sample database cannot be written to %1.</source>
        <translation>サンプルデータベースの複製を %1 に書き込めません。</translation>
    </message>
    <message>
        <source>The folder %1 for the copy of the sample database cannot be made.</source>
        <translation>サンプルデータベースの複製を置くフォルダ %1 を作成できません。</translation>
    </message>
    <message>
        <source>Dataset %1 has nothing to open.</source>
        <translation>データセット %1 には開くものがありません。</translation>
    </message>
    <message>
        <source>Cannot modify a read-only dataset.</source>
        <translation>読み取り専用のデータセットは変更できません。</translation>
    </message>
    <message>
        <source>Cannot perform this operation on a closed dataset.</source>
        <translation>閉じているデータセットではこの操作は実行できません。</translation>
    </message>
    <message>
        <source>Cannot perform this operation on an open dataset.</source>
        <translation>開いているデータセットではこの操作は実行できません。</translation>
    </message>
    <message>
        <source>Field index out of range (%1).</source>
        <translation>フィールドのインデックスが範囲外です (%1)。</translation>
    </message>
    <message>
        <source>Field %1 not found.</source>
        <translation>フィールド %1 が見つかりません。</translation>
    </message>
    <message>
        <source>Dataset is not in edit or insert mode.</source>
        <translation>データセットが編集モードまたは挿入モードではありません。</translation>
    </message>
    <message>
        <source>Cannot perform this operation on an empty dataset.</source>
        <translation>空のデータセットではこの操作は実行できません。</translation>
    </message>
    <message>
        <source>No database name was given.</source>
        <translation>データベース名が指定されていません。</translation>
    </message>
    <message>
        <source>Cannot perform this operation on a closed database.</source>
        <translation>閉じているデータベースではこの操作は実行できません。</translation>
    </message>
    <message>
        <source>Cannot perform this operation on an open database (%1).</source>
        <translation>開いているデータベースではこの操作は実行できません (%1)。</translation>
    </message>
    <message>
        <source>Cannot change the name of database %1 while it is connected.</source>
        <translation>接続中のデータベース %1 の名前は変更できません。</translation>
    </message>
    <message>
        <source>A database named %1 already exists in session %2.</source>
        <translation>セッション %2 には %1 という名前のデータベースがすでに存在します。</translation>
    </message>
    <message>
        <source>Local databases support only the dirty read transaction isolation (tiDirtyRead); %1 was requested.</source>
        <translation>ローカルデータベースのトランザクション分離レベルはダーティリード (tiDirtyRead) のみです。%1 が指定されました。</translation>
    </message>
    <message>
        <source>A transaction is already active on database %1.</source>
        <translation>データベース %1 ではすでにトランザクションが実行中です。</translation>
    </message>
    <message>
        <source>Cannot start a transaction on database %1.</source>
        <translation>データベース %1 でトランザクションを開始できません。</translation>
    </message>
    <message>
        <source>Cannot commit the transaction of database %1.</source>
        <translation>データベース %1 のトランザクションをコミットできません。</translation>
    </message>
    <message>
        <source>Cannot roll back the transaction of database %1.</source>
        <translation>データベース %1 のトランザクションをロールバックできません。</translation>
    </message>
    <message>
        <source>"%1" is not a valid integer value for field %2.</source>
        <translation>"%1" はフィールド %2 の整数値として正しくありません。</translation>
    </message>
    <message>
        <source>"%1" is not a valid number for field %2.</source>
        <translation>"%1" はフィールド %2 の数値として正しくありません。</translation>
    </message>
    <message>
        <source>"%1" is not a valid boolean value for field %2.</source>
        <translation>"%1" はフィールド %2 の論理値として正しくありません。</translation>
    </message>
    <message>
        <source>"%1" is not a valid date or time for field %2 (%3).</source>
        <translation>"%1" はフィールド %2 の日付または時刻として正しくありません (%3)。</translation>
    </message>
    <message>
        <source>Field %1 has no dataset.</source>
        <translation>フィールド %1 にはデータセットがありません。</translation>
    </message>
    <message>
        <source>Field %1 cannot be modified.</source>
        <translation>フィールド %1 は変更できません。</translation>
    </message>
    <message>
        <source>Query %1 has no database name.</source>
        <translation>クエリ %1 にデータベース名が指定されていません。</translation>
    </message>
    <message>
        <source>The alias file %1 named by DATABASE_ALIASES does not exist.</source>
        <translation>DATABASE_ALIASES が指定するエイリアスファイル %1 が存在しません。</translation>
    </message>
    <message>
        <source>The alias %1 is not defined.</source>
        <translation>エイリアス %1 は定義されていません。</translation>
    </message>
    <message>
        <source>The alias file %1 cannot be read.</source>
        <translation>エイリアスファイル %1 を読み込めません。</translation>
    </message>
    <message>
        <source>The alias %1 in %2 gives no Path.</source>
        <translation>%2 のエイリアス %1 に Path が指定されていません。</translation>
    </message>
    <message>
        <source>The alias file %1 is written in %2 (it begins with the byte order mark of %2), and an alias file is read as UTF-8. Save it as UTF-8.</source>
        <translation>エイリアスファイル %1 は %2 で書かれています (%2 のバイト順マークで始まっています)。エイリアスファイルは UTF-8 として読み込まれます。UTF-8 で保存してください。</translation>
    </message>
    <message>
        <source>The Path of alias %1 in %2 names the file %3, whose name is not UTF-8 (it holds the byte %4). File names are read as UTF-8, the system's encoding, so this file cannot be opened: give it a name in UTF-8 and write that name in the alias file.</source>
        <translation>%2 のエイリアス %1 の Path が指すファイル %3 は、名前が UTF-8 ではありません (バイト %4 を含みます)。ファイル名はシステムの文字コードである UTF-8 として読まれるため、このファイルは開けません。ファイルに UTF-8 の名前を付け、その名前をエイリアスファイルに書いてください。</translation>
    </message>
    <message>
        <source>The alias file %1 is not UTF-8: line %2 holds the byte %3, which is not UTF-8 there. Save the alias file as UTF-8.</source>
        <translation>エイリアスファイル %1 は UTF-8 ではありません。%2 行目に UTF-8 としては正しくないバイト %3 があります。エイリアスファイルを UTF-8 で保存してください。</translation>
    </message>
    <message>
        <source>The Path of alias %1 in %2 is longer than the system takes (a path of at most %3 bytes, each name in it at most %4).</source>
        <translation>%2 のエイリアス %1 の Path は、システムが扱える長さを超えています (パス全体で %3 バイトまで、その中の各名前は %4 バイトまで)。</translation>
    </message>
    <message>
        <source>The Path of alias %1 in %2 holds the control character %3, which a file name here may not hold: %4</source>
        <translation>%2 のエイリアス %1 の Path に制御文字 %3 が含まれています。ファイル名に制御文字は使えません: %4</translation>
    </message>
    <message>
        <source>The alias file %1 defines the alias %2 more than once (%3), and alias names are read without regard to letter case: which one is meant is not known. Keep one of them.</source>
        <translation>エイリアスファイル %1 はエイリアス %2 を複数回定義しています (%3)。エイリアス名は大文字と小文字を区別せずに読まれるため、どれを使うか決められません。一つだけ残してください。</translation>
    </message>
    <message>
        <source>The file %1 could not be read or written (an I/O error).</source>
        <translation>ファイル %1 を読み書きできませんでした (入出力エラー)。</translation>
    </message>
    <message>
        <source>The system could not open the file %1 (an I/O error).</source>
        <translation>システムはファイル %1 を開けませんでした (入出力エラー)。</translation>
    </message>
    <message>
        <source>The system could open the file %1 for reading but not for writing (an I/O error), though its permissions let it be written.</source>
        <translation>システムはファイル %1 を読み取り用には開けましたが、書き込み用には開けませんでした (入出力エラー)。ファイルの権限では書き込めます。</translation>
    </message>
    <message>
        <source>The rollback did not finish, but the changes had not reached the database file: the stored table is as it was before the transaction. The journal file %1 left beside the database holds nothing to undo.</source>
        <translation>ロールバックは完了しませんでしたが、変更はデータベースファイルに届いていなかったため、保存されているテーブルはトランザクション前のままです。データベースの横に残ったジャーナルファイル %1 に元に戻すものはありません。</translation>
    </message>
    <message>
        <source>The rollback did not finish, and the journal file %1 left beside the database cannot be read: whether it holds changes to undo is not known. If it does, the engine undoes them with it when the database is next opened.</source>
        <translation>ロールバックは完了せず、データベースの横に残ったジャーナルファイル %1 を読み込めません。元に戻す変更がそれにあるかどうかは分かりません。ある場合は、次にデータベースを開いたときにエンジンがそれで変更を元に戻します。</translation>
    </message>
    <message>
        <source>The system could not create the journal file %1 (an I/O error): no change can be made.</source>
        <translation>システムはジャーナルファイル %1 を作成できませんでした (入出力エラー)。変更は書き込めません。</translation>
    </message>
    <message>
        <source>The journal file %1 could not be created: no change can be made.</source>
        <translation>ジャーナルファイル %1 を作成できません。変更は書き込めません。</translation>
    </message>
    <message>
        <source>The journal file %1 could not be created, and a second try could: the system's reason is not known. Make the change again.</source>
        <translation>ジャーナルファイル %1 を作成できませんでしたが、2 回目は作成できました。システムからは原因が分かりません。もう一度変更してください。</translation>
    </message>
    <message>
        <source>The alias %1 is not defined in the alias file %2.</source>
        <translation>エイリアス %1 はエイリアスファイル %2 に定義されていません。</translation>
    </message>
    <message>
        <source>Cannot read a record of the query.</source>
        <translation>クエリのレコードを読み込めません。</translation>
    </message>
    <message>
        <source>Cannot post the record to table %1.</source>
        <translation>テーブル %1 にレコードを書き込めません。</translation>
    </message>
    <message>
        <source>The record is no longer in the table.</source>
        <translation>レコードはもうテーブルにありません。</translation>
    </message>
    <message>
        <source>Cannot delete the record from table %1.</source>
        <translation>テーブル %1 のレコードを削除できません。</translation>
    </message>
    <message>
        <source>Table %1 does not exist.</source>
        <translation>テーブル %1 が存在しません。</translation>
    </message>
    <message>
        <source>Cannot open the query.</source>
        <translation>クエリを開けません。</translation>
    </message>
    <message>
        <source>The query has no SQL text.</source>
        <translation>クエリに SQL 文がありません。</translation>
    </message>
    <message>
        <source>The query text holds more than one statement.</source>
        <translation>クエリに複数の SQL 文が含まれています。</translation>
    </message>
    <message>
        <source>The query does not return a result set.</source>
        <translation>クエリが結果セットを返しません。</translation>
    </message>
    <message>
        <source>The database file %1 does not exist.</source>
        <translation>データベースファイル %1 が存在しません。</translation>
    </message>
    <message>
        <source>%1 is not a database file.</source>
        <translation>%1 はデータベースファイルではありません。</translation>
    </message>
    <message>
        <source>Cannot open the database file %1.</source>
        <translation>データベースファイル %1 を開けません。</translation>
    </message>
    <message>
        <source>The database is in use by another program; try again once it is done.</source>
        <translation>データベースは別のプログラムが使用中です。その処理が終わってからやり直してください。</translation>
    </message>
    <message>
        <source>The database file is read-only: the change cannot be written.</source>
        <translation>データベースファイルは読み取り専用のため、変更を書き込めません。</translation>
    </message>
    <message>
        <source>The table has no column %1.</source>
        <translation>テーブルに列 %1 がありません。</translation>
    </message>
    <message>
        <source>The file is not a database.</source>
        <translation>このファイルはデータベースではありません。</translation>
    </message>
    <message>
        <source>The database file is damaged.</source>
        <translation>データベースファイルが壊れています。</translation>
    </message>
    <message>
        <source>Another record already has the key %1.</source>
        <translation>キーが %1 のレコードはすでにあります。</translation>
    </message>
    <message>
        <source>Another record already has the same key.</source>
        <translation>同じキーのレコードはすでにあります。</translation>
    </message>
    <message>
        <source>Another record already has the same value in %1.</source>
        <translation>%1 が同じ値のレコードはすでにあります。</translation>
    </message>
    <message>
        <source>Field %1 must have a value.</source>
        <translation>フィールド %1 には値が必要です。</translation>
    </message>
    <message>
        <source>A value does not meet a rule of the table.</source>
        <translation>値がテーブルの条件を満たしていません。</translation>
    </message>
    <message>
        <source>A value does not meet the rule %1 of the table.</source>
        <translation>値がテーブルの条件 %1 を満たしていません。</translation>
    </message>
    <message>
        <source>The disk is full: the change cannot be written.</source>
        <translation>ディスクがいっぱいのため、変更を書き込めません。</translation>
    </message>
    <message>
        <source>The database file could not be read or written (an I/O error).</source>
        <translation>データベースファイルを読み書きできませんでした (入出力エラー)。</translation>
    </message>
    <message>
        <source>The database engine refused the operation.</source>
        <translation>データベースエンジンが操作を拒否しました。</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1%2</translation>
    </message>
    <message>
        <source>The alias %1 in %2 holds a password. A password is never kept in the alias file: put it in the password file of the database client (~/.pgpass) or type it when asked.</source>
        <translation>%2 のエイリアス %1 にパスワードが書かれています。パスワードはエイリアスファイルには保存しません。データベースクライアントのパスワードファイル (~/.pgpass) に書くか、求められたときに入力してください。</translation>
    </message>
    <message>
        <source>The alias %1 in %2 names the driver %3, which this program does not know (PostgreSQL or none).</source>
        <translation>%2 のエイリアス %1 が指定するドライバー %3 はこのプログラムでは使えません (PostgreSQL を指定するか、指定しないでください)。</translation>
    </message>
    <message>
        <source>The alias %1 leads to a database server, not a file.</source>
        <translation>エイリアス %1 はファイルではなくデータベースサーバーを指しています。</translation>
    </message>
    <message>
        <source>The server asks for a password, and none was given.</source>
        <translation>サーバーがパスワードを求めましたが、パスワードが入力されませんでした。</translation>
    </message>
    <message>
        <source>The server refused the user name or the password.</source>
        <translation>サーバーがユーザー名またはパスワードを拒否しました。</translation>
    </message>
    <message>
        <source>The database %1 does not exist on the server.</source>
        <translation>データベース %1 はサーバー上に存在しません。</translation>
    </message>
    <message>
        <source>The server name %1 is not known.</source>
        <translation>サーバー名 %1 が見つかりません。</translation>
    </message>
    <message>
        <source>No database server is running at %1.</source>
        <translation>%1 でデータベースサーバーが動いていません。</translation>
    </message>
    <message>
        <source>The server at %1 did not answer in time.</source>
        <translation>%1 のサーバーが時間内に応答しませんでした。</translation>
    </message>
    <message>
        <source>The server at %1 is starting up or shutting down; try again shortly.</source>
        <translation>%1 のサーバーは起動中または停止中です。しばらくしてからやり直してください。</translation>
    </message>
    <message>
        <source>The connection to the database server was lost. The changes of this run were not saved: the server rolled them back.</source>
        <translation>データベースサーバーとの接続が切れました。この実行での変更は保存されていません (サーバーが取り消しました)。</translation>
    </message>
    <message>
        <source>The connection to the database server was made again; the records are read again.</source>
        <translation>データベースサーバーに接続し直しました。レコードを読み直します。</translation>
    </message>
    <message>
        <source>Another user is editing the record. The edit is kept: post it again once the other user is done.</source>
        <translation>別のユーザーがこのレコードを編集しています。編集内容はそのまま残っています。相手の編集が終わってから、もう一度登録してください。</translation>
    </message>
    <message>
        <source>Cannot connect to the database server of alias %1.</source>
        <translation>エイリアス %1 のデータベースサーバーに接続できません。</translation>
    </message>
    <message>
        <source>Table %1 has no primary key, so its records cannot be changed: it is open read-only.</source>
        <translation>テーブル %1 には主キーがないため、レコードを変更できません。読み取り専用で開いています。</translation>
    </message>
    <message>
        <source>Because of this failure the database engine ended the transaction: every change made in it was undone, and the stored table holds what it held before them.</source>
        <translation>この失敗のため、データベースエンジンがトランザクションを終了しました。その中で行った変更はすべて取り消され、保存されているテーブルは変更前の内容のままです。</translation>
    </message>
    <message>
        <source>A new transaction has begun: later changes are again made inside it.</source>
        <translation>新しいトランザクションを開始しました。これ以降の変更は再びその中で行われます。</translation>
    </message>
    <message>
        <source>No new transaction could be begun: changes are refused.</source>
        <translation>新しいトランザクションを開始できませんでした。変更は受け付けられません。</translation>
    </message>
    <message>
        <source>No transaction is open on the database: the change is refused, since it would be stored at once.</source>
        <translation>データベースでトランザクションが開いていません。変更するとすぐに保存されてしまうため、この変更は拒否されました。</translation>
    </message>
    <message>
        <source>The database engine ended the transaction on an earlier failure and undid the changes made in it; the records were read again. Edit the record again.</source>
        <translation>先の失敗でデータベースエンジンがトランザクションを終了し、その中で行った変更を取り消しました。レコードを読み直したので、もう一度編集してください。</translation>
    </message>
    <message>
        <source>%1 is a view: its records cannot be told apart for writing, so they are shown read-only.</source>
        <translation>%1 はビューです。書き込みのためにレコードを区別できないため、読み取り専用で表示しています。</translation>
    </message>
    <message>
        <source>Table %1 is a WITHOUT ROWID table whose primary key is not one column of integers: its records are shown read-only.</source>
        <translation>テーブル %1 は主キーが整数の 1 列ではない WITHOUT ROWID テーブルです。レコードは読み取り専用で表示しています。</translation>
    </message>
    <message>
        <source>Table %1 has columns of its own named rowid, _rowid_ and oid, which hide the row identity: its records are shown read-only.</source>
        <translation>テーブル %1 には rowid、_rowid_、oid という名前の列があり、行の識別子が隠れています。レコードは読み取り専用で表示しています。</translation>
    </message>
    <message>
        <source>The Path of alias %1 in %2 holds a comma, a semicolon, a double quote or a backslash, which an alias file does not read as written. Write the path in double quotes, with \\ for a backslash and \&quot; for a double quote:
Path=&quot;%3&quot;</source>
        <translation>エイリアスファイル %2 のエイリアス %1 の Path にはカンマ、セミコロン、二重引用符、バックスラッシュのいずれかが含まれており、書かれたとおりには読み取られません。パスを二重引用符で囲み、バックスラッシュは \\、二重引用符は \&quot; と書いてください:
Path=&quot;%3&quot;</translation>
    </message>
    <message>
        <source>The alias file %1 named by DATABASE_ALIASES is not a file.</source>
        <translation>DATABASE_ALIASES が指定するエイリアスファイル %1 はファイルではありません。</translation>
    </message>
    <message>
        <source>The journal file cannot be created in the folder %1 (the folder cannot be written to): no change can be made.</source>
        <translation>フォルダー %1 にジャーナルファイルを作成できません (フォルダーに書き込めません)。変更はできません。</translation>
    </message>
    <message>
        <source>The database file %1 was removed while it was open.</source>
        <translation>データベースファイル %1 は開いている間に削除されました。</translation>
    </message>
    <message>
        <source>Another file was put in the place of the database file %1 while it was open.</source>
        <translation>データベースファイル %1 は開いている間に別のファイルに置き換えられました。</translation>
    </message>
    <message>
        <source>Cannot edit the record.</source>
        <translation>レコードを編集できません。</translation>
    </message>
    <message>
        <source>A value is not of the kind the column takes.</source>
        <translation>値が列の受け付ける種類ではありません。</translation>
    </message>
    <message>
        <source>A value is larger than the database engine takes.</source>
        <translation>値がデータベースエンジンの扱える大きさを超えています。</translation>
    </message>
    <message>
        <source>The database engine ran out of memory.</source>
        <translation>データベースエンジンのメモリが足りなくなりました。</translation>
    </message>
    <message>
        <source>A rule of the table (a trigger or a reference to another table) refused the change.</source>
        <translation>テーブルの規則 (トリガーまたは別のテーブルへの参照) により変更が拒否されました。</translation>
    </message>
    <message>
        <source>The system refused access to the database file or its folder.</source>
        <translation>システムがデータベースファイルまたはそのフォルダーへのアクセスを拒否しました。</translation>
    </message>
    <message>
        <source>The SQL text has an error.</source>
        <translation>SQL 文に誤りがあります。</translation>
    </message>
    <message>
        <source>No transaction is open.</source>
        <translation>トランザクションが開かれていません。</translation>
    </message>
    <message>
        <source>The operation was interrupted.</source>
        <translation>操作が中断されました。</translation>
    </message>
    <message>
        <source>The rollback did not finish. The stored table is as it was before the transaction: the journal file %1 left beside the database holds what the table held, and the engine rolls the changes back with it when the database is next opened.</source>
        <translation>ロールバックは完了しませんでした。保存されているテーブルはトランザクション前のままです。データベースの横に残ったジャーナルファイル %1 にテーブルの元の内容があり、次にデータベースを開いたときにエンジンがそれで変更を元に戻します。</translation>
    </message>
    <message>
        <source>The database engine refused the operation for the reason below.</source>
        <translation>データベースエンジンが次の理由で操作を拒否しました。</translation>
    </message>
    <message>
        <source>The database could not be read after the rollback.</source>
        <translation>ロールバックの後、データベースを読み込めませんでした。</translation>
    </message>
    <message>
        <source>The Timeout of alias %1 in %2 is %3: it must be a whole number of seconds from 1 to 3600.</source>
        <translation>%2 のエイリアス %1 の Timeout が %3 です: 1 から 3600 までの秒数 (整数) で指定してください。</translation>
    </message>
    <message>
        <source>The server has not yet answered the request before this one.</source>
        <translation>サーバーはまだ前の要求に応答していません。</translation>
    </message>
    <message>
        <source>The server stopped the change to end a deadlock with another user. The edit is kept: post it again.</source>
        <translation>他のユーザーとのデッドロックを解消するため、サーバーが変更を中止しました。編集内容は残っています。もう一度ポストしてください。</translation>
    </message>
    <message>
        <source>Another user changed the record after this run began to read: it cannot be changed in this run.</source>
        <translation>この実行が読み込みを始めた後に他のユーザーがレコードを変更したため、この実行では変更できません。</translation>
    </message>
    <message>
        <source>The wait for the server was cancelled. The edit is kept: post it again once the server answers.</source>
        <translation>サーバーの応答待ちを取り消しました。編集内容は残っています。サーバーが応答するようになったら、もう一度ポストしてください。</translation>
    </message>
    <message>
        <source>The server stopped the request: it took longer than the server allows (its statement time-out).</source>
        <translation>サーバーが要求を中止しました: サーバーで許されている時間 (ステートメントのタイムアウト) を超えました。</translation>
    </message>
    <message>
        <source>This user is not permitted to do that.</source>
        <translation>このユーザーにはその操作の権限がありません。</translation>
    </message>
    <message>
        <source>This user is not permitted to do that to %1.</source>
        <translation>このユーザーには %1 に対するその操作の権限がありません。</translation>
    </message>
    <message>
        <source>A value is longer than its field allows.</source>
        <translation>値がフィールドで許される長さを超えています。</translation>
    </message>
    <message>
        <source>The value of field %1 is longer than its %2 characters.</source>
        <translation>フィールド %1 の値が、その長さ %2 文字を超えています。</translation>
    </message>
    <message>
        <source>The server did not answer within %1 seconds, so the connection to it was ended. The changes of this run were not saved: the server rolls them back.</source>
        <translation>サーバーが %1 秒以内に応答しなかったため、接続を切りました。この実行での変更は保存されていません (サーバーが取り消します)。</translation>
    </message>
    <message>
        <source>Table %1 is read-only for user %2: the user may read its records but not change them.</source>
        <translation>テーブル %1 はユーザー %2 には読み取り専用です: レコードを読むことはできますが、変更はできません。</translation>
    </message>
    <message>
        <source>The database %1 was closed, so that no change is stored outside a transaction.</source>
        <translation>トランザクションの外で変更が保存されないように、データベース %1 は閉じられました。</translation>
    </message>
</context>
</TS>
