<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>platform</name>
    <message>
        <source>Cannot open a window: no display is set. Start the program in a desktop session, or set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland).</source>
        <translation>ウィンドウを開けません。ディスプレイが設定されていません。デスクトップのセッションで起動するか、DISPLAY（X11）または WAYLAND_DISPLAY（Wayland）を設定してください。</translation>
    </message>
    <message>
        <source>Cannot open a window: the display %1 cannot be reached. Set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland) to the display of a running desktop session.</source>
        <translation>ウィンドウを開けません。ディスプレイ %1 に接続できません。DISPLAY（X11）または WAYLAND_DISPLAY（Wayland）に、動いているデスクトップのセッションのディスプレイを設定してください。</translation>
    </message>
    <message>
        <source>Cannot open a window: the window system (%1) could not be started. Set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland) to the display of a running desktop session.</source>
        <translation>ウィンドウを開けません。ウィンドウシステム（%1）を開始できませんでした。DISPLAY（X11）または WAYLAND_DISPLAY（Wayland）に、動いているデスクトップのセッションのディスプレイを設定してください。</translation>
    </message>
    <message>
        <source>There is not enough memory to carry out the operation.</source>
        <translation>メモリが足りないため、操作を実行できません。</translation>
    </message>
    <message>
        <source>%1 is not a form class.</source>
        <translation>%1 はフォームのクラスではありません。</translation>
    </message>
    <message>
        <source>A control cannot have itself as its parent.</source>
        <translation>コントロールは自分自身を親にできません。</translation>
    </message>
    <message>
        <source>Cannot focus a disabled or invisible window.</source>
        <translation>無効または非表示のウィンドウにはフォーカスを設定できません。</translation>
    </message>
    <message>
        <source>Control &apos;%1&apos; has no parent window.</source>
        <translation>コントロール &apos;%1&apos; には親ウィンドウがありません。</translation>
    </message>
    <message>
        <source>Control &apos;%1&apos; is being destroyed.</source>
        <translation>コントロール &apos;%1&apos; は破棄中です。</translation>
    </message>
    <message>
        <source>Control &apos;%1&apos; is not on form &apos;%2&apos;.</source>
        <translation>コントロール &apos;%1&apos; はフォーム &apos;%2&apos; 上にありません。</translation>
    </message>
    <message>
        <source>Database Login</source>
        <translation>データベース ログイン</translation>
    </message>
    <message>
        <source>Database:</source>
        <translation>データベース:</translation>
    </message>
    <message>
        <source>&amp;User Name:</source>
        <translation>ユーザー名(&amp;U):</translation>
    </message>
    <message>
        <source>&amp;Password:</source>
        <translation>パスワード(&amp;P):</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Database Server</source>
        <translation>データベースサーバー</translation>
    </message>
    <message>
        <source>Waiting for the server to answer…</source>
        <translation>サーバーの応答を待っています…</translation>
    </message>
    <message>
        <source>Cancelling the request…</source>
        <translation>要求を取り消しています…</translation>
    </message>
    <message>
        <source>The window stays open, since this failure stopped its closing: close it again to try again.</source>
        <translation>この失敗で閉じる処理が止まったため、ウィンドウは開いたままです。もう一度閉じると、閉じる処理をやり直します。</translation>
    </message>
</context>
</TS>
