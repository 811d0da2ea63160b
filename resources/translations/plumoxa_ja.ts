<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>Plumoxa</name>
    <message>
        <source>%@ [%d files]</source>
        <translation>%@ [%d 個のファイル]</translation>
    </message>
    <message>
        <source>%@ changed on the server since it was opened (then %@, %@ bytes; now %@, %@ bytes). Upload your copy over it?</source>
        <translation>%@ は開いた後にサーバで変更されました (開いた時 %@、%@ バイト / 現在 %@、%@ バイト)。手元のコピーで上書きしますか?</translation>
    </message>
    <message>
        <source>%@ is already in this folder</source>
        <translation>%@ はすでにこのフォルダにあります</translation>
    </message>
    <message>
        <source>%@ is no longer on the server. Upload your copy?</source>
        <translation>%@ はもうサーバにありません。手元のコピーをアップロードしますか?</translation>
    </message>
    <message>
        <source>%@: %@</source>
        <translation>%@: %@</translation>
    </message>
    <message>
        <source>%@: %@ of %@</source>
        <translation>%@: %@ / %@</translation>
    </message>
    <message>
        <source>%d skipped entries were kept at the source</source>
        <translation>スキップした %d 個の項目はコピー元に残しました</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>編集(&amp;E)</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>ヘルプ(&amp;H)</translation>
    </message>
    <message>
        <source>&amp;Server</source>
        <translation>サーバ(&amp;S)</translation>
    </message>
    <message>
        <source>(certificate %@, %@)</source>
        <translation>(証明書 %@、%@)</translation>
    </message>
    <message>
        <source>, %@ of %@ files, %@/s</source>
        <translation>、%@ / %@ ファイル、%@/秒</translation>
    </message>
    <message>
        <source>A client for remote file stores reached over HTTP(S) through a server-side script.</source>
        <translation>サーバ側のスクリプトを通して HTTP(S) で使うリモートのファイル置き場のクライアントです。</translation>
    </message>
    <message>
        <source>About Plumoxa</source>
        <translation>Plumoxa について</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>すべてのファイル (*)</translation>
    </message>
    <message>
        <source>Always for this file</source>
        <translation>このファイルは常に</translation>
    </message>
    <message>
        <source>CHMOD failed</source>
        <translation>アクセス権の変更に失敗しました</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Change Mode...</source>
        <translation>アクセス権の変更...</translation>
    </message>
    <message>
        <source>Change Setting</source>
        <translation>設定の変更</translation>
    </message>
    <message>
        <source>Clear Menu</source>
        <translation>メニューを消去</translation>
    </message>
    <message>
        <source>Clear the filter</source>
        <translation>絞り込みを解除</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Command</source>
        <translation>コマンド</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>接続</translation>
    </message>
    <message>
        <source>Connection setting</source>
        <translation>接続設定</translation>
    </message>
    <message>
        <source>Context menu</source>
        <translation>コンテキストメニュー</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>コピー</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>カット</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日付</translation>
    </message>
    <message>
        <source>Description:</source>
        <translation>説明:</translation>
    </message>
    <message>
        <source>Directories</source>
        <translation>ディレクトリ</translation>
    </message>
    <message>
        <source>Directories and files</source>
        <translation>ディレクトリとファイル</translation>
    </message>
    <message>
        <source>Directory:</source>
        <translation>ディレクトリ:</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>切断</translation>
    </message>
    <message>
        <source>Do the same for the rest</source>
        <translation>以降も同じ処理をする</translation>
    </message>
    <message>
        <source>Don't Save</source>
        <translation>保存しない</translation>
    </message>
    <message>
        <source>Download...</source>
        <translation>ダウンロード...</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>編集</translation>
    </message>
    <message>
        <source>Fetching:</source>
        <translation>%@ を %@ からダウンロード中</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>Files at once:</source>
        <translation>同時に転送するファイル数:</translation>
    </message>
    <message>
        <source>Filter by name</source>
        <translation>名前で絞り込む</translation>
    </message>
    <message>
        <source>Fingerprint: %@</source>
        <translation>フィンガープリント: %@</translation>
    </message>
    <message>
        <source>Go to Directory...</source>
        <translation>ディレクトリへ移動...</translation>
    </message>
    <message>
        <source>Go to directory</source>
        <translation>ディレクトリへ移動</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>グループ</translation>
    </message>
    <message>
        <source>Input password</source>
        <translation>パスワードを入力してください</translation>
    </message>
    <message>
        <source>Input user name</source>
        <translation>ユーザ名を入力してください</translation>
    </message>
    <message>
        <source>Invalid URL</source>
        <translation>URL が正しくありません</translation>
    </message>
    <message>
        <source>Invalid mode format</source>
        <translation>アクセス権の形式が正しくありません</translation>
    </message>
    <message>
        <source>Issuer: %@</source>
        <translation>発行者: %@</translation>
    </message>
    <message>
        <source>Keep the password in the desktop's keyring</source>
        <translation>パスワードをデスクトップのキーリングに保管する</translation>
    </message>
    <message>
        <source>Keyboard Shortcuts</source>
        <translation>キーボードショートカット</translation>
    </message>
    <message>
        <source>Keys</source>
        <translation>キー</translation>
    </message>
    <message>
        <source>LIST failed</source>
        <translation>一覧の取得に失敗しました</translation>
    </message>
    <message>
        <source>Licence: %@</source>
        <translation>ライセンス: %@</translation>
    </message>
    <message>
        <source>MKD failed</source>
        <translation>ディレクトリの作成に失敗しました</translation>
    </message>
    <message>
        <source>Menu bar</source>
        <translation>メニューバー</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>アクセス権</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>アクセス権:</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名前</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>名前:</translation>
    </message>
    <message>
        <source>New</source>
        <translation>新規</translation>
    </message>
    <message>
        <source>New Directory...</source>
        <translation>新規ディレクトリ...</translation>
    </message>
    <message>
        <source>Next control</source>
        <translation>次のコントロール</translation>
    </message>
    <message>
        <source>No</source>
        <translation>いいえ</translation>
    </message>
    <message>
        <source>No application could open %@</source>
        <translation>%@ を開けるアプリケーションがありません</translation>
    </message>
    <message>
        <source>No connect settings</source>
        <translation>接続設定がありません</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>開く</translation>
    </message>
    <message>
        <source>Open Recent</source>
        <translation>最近使った項目を開く</translation>
    </message>
    <message>
        <source>Open...</source>
        <translation>開く...</translation>
    </message>
    <message>
        <source>Overwrite</source>
        <translation>上書き</translation>
    </message>
    <message>
        <source>Owner</source>
        <translation>所有者</translation>
    </message>
    <message>
        <source>Parent Directory</source>
        <translation>親ディレクトリ</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>パスワード:</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>貼り付け</translation>
    </message>
    <message>
        <source>Paste from File Manager</source>
        <translation>ファイルマネージャから貼り付け</translation>
    </message>
    <message>
        <source>Plumoxa %@</source>
        <translation>Plumoxa %@</translation>
    </message>
    <message>
        <source>Plumoxa documents (*.%@)</source>
        <translation>Plumoxa 書類 (*.%@)</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>進行状況</translation>
    </message>
    <message>
        <source>Qt %@ (built with %@)</source>
        <translation>Qt %@ (ビルド時は %@)</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>REN failed</source>
        <translation>名前の変更に失敗しました</translation>
    </message>
    <message>
        <source>RETR failed</source>
        <translation>ダウンロードに失敗しました</translation>
    </message>
    <message>
        <source>Reason: %@</source>
        <translation>理由: %@</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>やり直す</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>再読み込み</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Rename...</source>
        <translation>名前の変更...</translation>
    </message>
    <message>
        <source>STOR failed</source>
        <translation>アップロードに失敗しました</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Save As...</source>
        <translation>別名で保存...</translation>
    </message>
    <message>
        <source>Save the changes to %@?</source>
        <translation>%@ の変更を保存しますか?</translation>
    </message>
    <message>
        <source>Saving:</source>
        <translation>%@ を %@ に保存中</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Setting...</source>
        <translation>設定...</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>サイズ</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>スキップ</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状態</translation>
    </message>
    <message>
        <source>Storing:</source>
        <translation>%@ を %@ にアップロード中</translation>
    </message>
    <message>
        <source>Subject: %@</source>
        <translation>発行先: %@</translation>
    </message>
    <message>
        <source>The certificate of %@ has changed: it was %@, it is now %@. This may be an attack.</source>
        <translation>%@ の証明書が変わりました。以前は %@、現在は %@ です。攻撃の可能性があります。</translation>
    </message>
    <message>
        <source>The certificate of %@ is not trusted.</source>
        <translation>%@ の証明書は信頼されていません。</translation>
    </message>
    <message>
        <source>The changes to %@ were not uploaded. Close anyway?</source>
        <translation>%@ の変更はアップロードされていません。このまま閉じますか?</translation>
    </message>
    <message>
        <source>The desktop's keyring gave no password for %@ at %@.</source>
        <translation>デスクトップのキーリングに %@ (%@) のパスワードがありません。</translation>
    </message>
    <message>
        <source>The document %@ could not be opened.</source>
        <translation>書類 %@ を開けませんでした。</translation>
    </message>
    <message>
        <source>The document %@ could not be saved.</source>
        <translation>書類 %@ を保存できませんでした。</translation>
    </message>
    <message>
        <source>The password travels unencrypted to %@: the address is plain HTTP. Use HTTPS where the server offers it.</source>
        <translation>パスワードは暗号化されずに %@ へ送られます (アドレスが HTTP のため)。サーバーが対応していれば HTTPS を使ってください。</translation>
    </message>
    <message>
        <source>Time-out (seconds):</source>
        <translation>タイムアウト(秒):</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>ツールバー</translation>
    </message>
    <message>
        <source>Transfer progress</source>
        <translation>転送の進行状況</translation>
    </message>
    <message>
        <source>Trust always</source>
        <translation>常に信頼</translation>
    </message>
    <message>
        <source>Trust once</source>
        <translation>今回のみ信頼</translation>
    </message>
    <message>
        <source>URL:</source>
        <translation>URL:</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>取り消す</translation>
    </message>
    <message>
        <source>Unknown command</source>
        <translation>不明なコマンドです</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>名称未設定</translation>
    </message>
    <message>
        <source>Upload the changed file %@?</source>
        <translation>変更されたファイル %@ をアップロードしますか?</translation>
    </message>
    <message>
        <source>Upload...</source>
        <translation>アップロード...</translation>
    </message>
    <message>
        <source>Uploads and downloads move this many files at once, each on a connection of its own; 1 moves one after another</source>
        <translation>アップロードとダウンロードで同時に転送するファイルの数です。それぞれ専用の接続を使います。1 なら 1 つずつ転送します</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>ユーザ名:</translation>
    </message>
    <message>
        <source>Valid from %@ until %@</source>
        <translation>有効期間 %@ から %@ まで</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>はい</translation>
    </message>
    <message>
        <source>a folder of that name is in the way</source>
        <translation>同じ名前のフォルダがあります</translation>
    </message>
    <message>
        <source>a redirect from HTTPS to %@ was refused</source>
        <translation>HTTPS から %@ へのリダイレクトを拒否しました</translation>
    </message>
    <message>
        <source>a setting holds a control character, which a document cannot keep</source>
        <translation>設定に書類に保存できない制御文字が含まれています</translation>
    </message>
    <message>
        <source>are you remove</source>
        <translation>選択した項目を削除しますか?</translation>
    </message>
    <message>
        <source>cannot paste a folder into itself</source>
        <translation>フォルダをそれ自身の中に貼り付けることはできません</translation>
    </message>
    <message>
        <source>chmod</source>
        <translation>アクセス権の変更</translation>
    </message>
    <message>
        <source>connect failed</source>
        <translation>接続に失敗しました</translation>
    </message>
    <message>
        <source>connection refused</source>
        <translation>接続を拒否されました</translation>
    </message>
    <message>
        <source>dir not found</source>
        <translation>ディレクトリが見つかりません</translation>
    </message>
    <message>
        <source>expired</source>
        <translation>期限切れ</translation>
    </message>
    <message>
        <source>file save failed</source>
        <translation>ファイルを保存できませんでした</translation>
    </message>
    <message>
        <source>invalid mode string</source>
        <translation>アクセス権は 0 から 7 の数字 3 桁で入力してください</translation>
    </message>
    <message>
        <source>invalid path name</source>
        <translation>名前に使えない文字が含まれています</translation>
    </message>
    <message>
        <source>mkdir</source>
        <translation>新規ディレクトリ</translation>
    </message>
    <message>
        <source>name mismatch</source>
        <translation>名前の不一致</translation>
    </message>
    <message>
        <source>no TLS handshake within %@ s</source>
        <translation>%@ 秒以内に TLS のハンドシェイクが終わりませんでした</translation>
    </message>
    <message>
        <source>no answer within %@ s</source>
        <translation>%@ 秒以内に応答がありませんでした</translation>
    </message>
    <message>
        <source>no connection within %@ s</source>
        <translation>%@ 秒以内に接続できませんでした</translation>
    </message>
    <message>
        <source>no space left on the server</source>
        <translation>サーバの空き容量がありません</translation>
    </message>
    <message>
        <source>no such file or directory</source>
        <translation>ファイルまたはディレクトリがありません</translation>
    </message>
    <message>
        <source>not a directory</source>
        <translation>ディレクトリではありません</translation>
    </message>
    <message>
        <source>not a file</source>
        <translation>ファイルではありません</translation>
    </message>
    <message>
        <source>not empty</source>
        <translation>空ではありません</translation>
    </message>
    <message>
        <source>not yet valid</source>
        <translation>まだ有効ではない</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>アクセス権がありません</translation>
    </message>
    <message>
        <source>remove failed</source>
        <translation>%@ を削除できませんでした</translation>
    </message>
    <message>
        <source>ren</source>
        <translation>名前の変更</translation>
    </message>
    <message>
        <source>retrieve failed</source>
        <translation>%@ をダウンロードできませんでした</translation>
    </message>
    <message>
        <source>same path exist</source>
        <translation>%@ は既に存在します</translation>
    </message>
    <message>
        <source>self-signed</source>
        <translation>自己署名</translation>
    </message>
    <message>
        <source>source file not found</source>
        <translation>コピー元のファイルが見つかりません</translation>
    </message>
    <message>
        <source>specify directory name</source>
        <translation>ディレクトリ名を入力してください</translation>
    </message>
    <message>
        <source>specify file name</source>
        <translation>ファイル名を入力してください</translation>
    </message>
    <message>
        <source>the URL is not an http or https address with a host</source>
        <translation>URL がホスト名を含む http または https のアドレスではありません</translation>
    </message>
    <message>
        <source>the desktop's keyring did not answer</source>
        <translation>デスクトップのキーリングが応答しませんでした</translation>
    </message>
    <message>
        <source>the desktop's keyring holds an empty password</source>
        <translation>デスクトップのキーリングのパスワードが空です</translation>
    </message>
    <message>
        <source>the desktop's keyring: %@</source>
        <translation>デスクトップのキーリング: %@</translation>
    </message>
    <message>
        <source>the document is damaged: %@</source>
        <translation>書類が壊れています: %@</translation>
    </message>
    <message>
        <source>the file could not be written here</source>
        <translation>ここにファイルを書き込めませんでした</translation>
    </message>
    <message>
        <source>the file is %@ MiB; %@</source>
        <translation>ファイルは %@ MiB です。%@</translation>
    </message>
    <message>
        <source>the file to send could not be read</source>
        <translation>送信するファイルを読み込めませんでした</translation>
    </message>
    <message>
        <source>the host %@ was not found</source>
        <translation>ホスト %@ が見つかりません</translation>
    </message>
    <message>
        <source>the host accepts uploads up to %@ MiB</source>
        <translation>ホストがアップロードを受け付けるのは %@ MiB までです</translation>
    </message>
    <message>
        <source>the host accepts uploads up to %@ MiB (%@)</source>
        <translation>ホストがアップロードを受け付けるのは %@ MiB までです (%@)</translation>
    </message>
    <message>
        <source>the name exists already</source>
        <translation>その名前はすでに存在します</translation>
    </message>
    <message>
        <source>the password cannot be stored on this computer: the document is saved without it</source>
        <translation>このコンピュータではパスワードを保存できません: 書類はパスワードなしで保存されます</translation>
    </message>
    <message>
        <source>the password is kept in the desktop's keyring, which gave none</source>
        <translation>パスワードはデスクトップのキーリングに保管されていますが、取得できませんでした</translation>
    </message>
    <message>
        <source>the reply is larger than %@ MiB</source>
        <translation>応答が %@ MiB を超えています</translation>
    </message>
    <message>
        <source>the reply is not HTTP</source>
        <translation>応答が HTTP ではありません</translation>
    </message>
    <message>
        <source>the reply is not the protocol's (HTTP %@, %@)</source>
        <translation>応答がプロトコルのものではありません (HTTP %@、%@)</translation>
    </message>
    <message>
        <source>the reply stopped coming for %@ s</source>
        <translation>応答が %@ 秒間途絶えました</translation>
    </message>
    <message>
        <source>the reply was cut short</source>
        <translation>応答が途中で切れました</translation>
    </message>
    <message>
        <source>the reply was cut short after %@ of %@ bytes</source>
        <translation>応答が %@ / %@ バイトで切れました</translation>
    </message>
    <message>
        <source>the reply's compressed content is damaged</source>
        <translation>応答の圧縮データが壊れています</translation>
    </message>
    <message>
        <source>the saved password cannot be read on this computer: enter it again</source>
        <translation>保存されたパスワードはこのコンピュータでは読み取れません: もう一度入力してください</translation>
    </message>
    <message>
        <source>the server closed the connection</source>
        <translation>サーバが接続を閉じました</translation>
    </message>
    <message>
        <source>the server does not accept this mode</source>
        <translation>サーバがこのアクセス権を受け付けません</translation>
    </message>
    <message>
        <source>the server does not allow this name</source>
        <translation>サーバがこの名前を許可していません</translation>
    </message>
    <message>
        <source>the server refused the user name or password</source>
        <translation>サーバがユーザ名またはパスワードを拒否しました</translation>
    </message>
    <message>
        <source>the server took no more of the request for %@ s</source>
        <translation>サーバが %@ 秒間リクエストを受け取りませんでした</translation>
    </message>
    <message>
        <source>the source window is busy</source>
        <translation>コピー元のウィンドウは処理中です</translation>
    </message>
    <message>
        <source>the trusted certificate could not be remembered</source>
        <translation>信頼した証明書を保存できませんでした</translation>
    </message>
    <message>
        <source>too many redirects</source>
        <translation>リダイレクトが多すぎます</translation>
    </message>
    <message>
        <source>unknown issuer</source>
        <translation>発行者が不明</translation>
    </message>
    <message>
        <source>unsafe name refused: %@</source>
        <translation>安全でない名前を拒否しました: %@</translation>
    </message>
</context>
</TS>
