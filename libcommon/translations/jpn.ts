<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>global</name>
    <message>
        <source>Progress</source>
        <translation>進行状況</translation>
    </message>
    <message>
        <source>June</source>
        <translation>6月</translation>
    </message>
    <message>
        <source>Add file name</source>
        <translation>ファイル名を追加</translation>
    </message>
    <message>
        <source>Connection failed. Please check your network settings and try again.</source>
        <translation>接続に失敗しました。ネットワーク設定を確認して、もう一度お試しください。</translation>
    </message>
    <message>
        <source>Weekdays</source>
        <translation>平日</translation>
    </message>
    <message>
        <source>Your user quota limit has been reached.</source>
        <translation>ユーザー クォータの上限に達しました。</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>待機中</translation>
    </message>
    <message>
        <source>Previous %1 pages</source>
        <translation>前の %1 ページ</translation>
    </message>
    <message>
        <source>Connection to your Quillmar NAS cannot be established in your network environment. Please make sure Fernlink relay service has been enabled on your Quillmar NAS.</source>
        <translation>現在のネットワーク環境では Quillmar NAS に接続できません。Quillmar NAS で Fernlink リレー サービスが有効になっていることを確認してください。</translation>
    </message>
    <message>
        <source>Files larger than this size are not backed up.</source>
        <translation>このサイズより大きいファイルはバックアップされません。</translation>
    </message>
    <message>
        <source>Please confirm the settings below.</source>
        <translation>以下の設定を確認してください。</translation>
    </message>
    <message>
        <source>No</source>
        <translation>いいえ</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>言語</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>週</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>準備中</translation>
    </message>
    <message>
        <source>The password of this account has expired. Please contact the system administrator.</source>
        <translation>このアカウントのパスワードは有効期限が切れています。システム管理者に連絡してください。</translation>
    </message>
    <message>
        <source>The computer will shut down after the backup. Continue?</source>
        <translation>バックアップ後にコンピューターをシャットダウンします。続行しますか?</translation>
    </message>
    <message>
        <source>A new version of Larkspan Backup is available. Click here to update.</source>
        <translation>Larkspan Backup の新しいバージョンがあります。ここをクリックして更新してください。</translation>
    </message>
    <message>
        <source>User account information is unavailable.</source>
        <translation>ユーザー アカウントの情報を取得できません。</translation>
    </message>
    <message>
        <source>Choose how your files are backed up.</source>
        <translation>ファイルのバックアップ方法を選択してください。</translation>
    </message>
    <message>
        <source>Once a day</source>
        <translation>1 日 1 回</translation>
    </message>
    <message>
        <source>Browse versions</source>
        <translation>バージョンを参照</translation>
    </message>
    <message>
        <source>Invalid username/password or insufficient user privilege.</source>
        <translation>ユーザー名またはパスワードが正しくないか、ユーザーの権限が不足しています。</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>一時停止</translation>
    </message>
    <message>
        <source>Real-time backup</source>
        <translation>リアルタイム バックアップ</translation>
    </message>
    <message>
        <source>Last week</source>
        <translation>先週</translation>
    </message>
    <message>
        <source>Last uploaded:</source>
        <translation>最終アップロード:</translation>
    </message>
    <message>
        <source>Show removed files</source>
        <translation>削除されたファイルを表示</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>システムの既定</translation>
    </message>
    <message>
        <source>Greater than</source>
        <translation>次より大きい</translation>
    </message>
    <message>
        <source>Automatic setup failed.</source>
        <translation>自動セットアップに失敗しました。</translation>
    </message>
    <message>
        <source>Backup status</source>
        <translation>バックアップの状態</translation>
    </message>
    <message>
        <source>Checking username and password...</source>
        <translation>ユーザー名とパスワードを確認しています...</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>プロキシを使用しない</translation>
    </message>
    <message>
        <source>Your files, backed up as you work</source>
        <translation>作業中もファイルをしっかりバックアップ</translation>
    </message>
    <message>
        <source>Proxy server requires authentication</source>
        <translation>プロキシ サーバーは認証が必要</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>カレンダー</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>ローカル</translation>
    </message>
    <message>
        <source>This directory cannot be synced because one of the subfolders in this directory is being used in an existing sync task. Please select a different folder.</source>
        <translation>このディレクトリのサブフォルダーの 1 つが既存の同期タスクで使用されているため、このディレクトリは同期できません。別のフォルダーを選択してください。</translation>
    </message>
    <message>
        <source>Failed to create the backup task.</source>
        <translation>バックアップ タスクを作成できませんでした。</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>ポート</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>プロキシ</translation>
    </message>
    <message>
        <source>Authentication error. Your user account has been disabled.</source>
        <translation>認証エラーです。ユーザー アカウントは無効になっています。</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>アップグレード</translation>
    </message>
    <message>
        <source>The target is being used by another backup task, please choose another path or change your computer name.</source>
        <translation>このターゲットは別のバックアップ タスクで使用されています。別のパスを選択するか、コンピューター名を変更してください。</translation>
    </message>
    <message>
        <source>Connect your Quillmar NAS</source>
        <translation>Quillmar NAS に接続</translation>
    </message>
    <message>
        <source>This folder is invalid. Please choose another folder to sync.</source>
        <translation>このフォルダーは無効です。同期する別のフォルダーを選択してください。</translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation>%1 個の項目</translation>
    </message>
    <message>
        <source>Server incompatibility. Please align the version of Larkspan Backup and Larkspan Server.</source>
        <translation>サーバーとの互換性がありません。Larkspan Backup と Larkspan Server のバージョンを合わせてください。</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>水曜日</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>ダウンロード</translation>
    </message>
    <message>
        <source>Continue anyway</source>
        <translation>このまま続行</translation>
    </message>
    <message>
        <source>Failed to update Larkspan database. Please restart or reinstall Larkspan Backup to resume syncing.</source>
        <translation>Larkspan データベースを更新できませんでした。同期を再開するには、Larkspan Backup を再起動するか再インストールしてください。</translation>
    </message>
    <message>
        <source>Link to your NAS and start backing up your data immediately.</source>
        <translation>NAS に接続して、すぐにデータのバックアップを開始しましょう。</translation>
    </message>
    <message>
        <source>Use system proxy settings</source>
        <translation>システムのプロキシ設定を使用</translation>
    </message>
    <message>
        <source>Files whose names begin with a point</source>
        <translation>名前がピリオドで始まるファイル</translation>
    </message>
    <message>
        <source>0 means no limit</source>
        <translation>0 は制限なし</translation>
    </message>
    <message>
        <source>Every day</source>
        <translation>毎日</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>先月</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>アカウント</translation>
    </message>
    <message>
        <source>Temporary files</source>
        <translation>一時ファイル</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>August</source>
        <translation>8月</translation>
    </message>
    <message>
        <source>Do you wish to switch to Fernlink? Even when on the go, your data to be protected as long as you&apos;re online.</source>
        <translation>Fernlink に切り替えますか? 外出先でも、オンラインであればデータが保護されます。</translation>
    </message>
    <message>
        <source>Taking snapshot…</source>
        <translation>スナップショットを作成しています…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Date range</source>
        <translation>期間</translation>
    </message>
    <message>
        <source>Main app</source>
        <translation>メイン画面</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>フォルダー</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>はい</translation>
    </message>
    <message>
        <source>This shared folder is already in sync with your computer.</source>
        <translation>この共有フォルダーは既にこのコンピューターと同期されています。</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>ユーザー名</translation>
    </message>
    <message>
        <source>Enable SSL data transmission encryption</source>
        <translation>SSL によるデータ転送の暗号化を有効にする</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>日</translation>
    </message>
    <message>
        <source>Keep files on the server when they are deleted locally</source>
        <translation>ローカルで削除したファイルをサーバーに残す</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>リモート</translation>
    </message>
    <message>
        <source>Version Explorer</source>
        <translation>バージョン エクスプローラー</translation>
    </message>
    <message>
        <source>Set when the backup runs.</source>
        <translation>バックアップを実行するタイミングを設定します。</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>適用</translation>
    </message>
    <message>
        <source>One-time password required. Please log in to BHM to configure your one-time password.</source>
        <translation>ワンタイム パスワードが必要です。BHM にログインしてワンタイム パスワードを設定してください。</translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation>キーワード</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>後で</translation>
    </message>
    <message>
        <source>Excluded paths</source>
        <translation>除外するパス</translation>
    </message>
    <message>
        <source>You do not have read-write privilege to the following folders:</source>
        <translation>次のフォルダーに対する読み取り/書き込み権限がありません:</translation>
    </message>
    <message>
        <source>Failed to update the backup plan.</source>
        <translation>バックアップ計画を更新できませんでした。</translation>
    </message>
    <message>
        <source>Backup times</source>
        <translation>バックアップ回数</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>最新の情報に更新</translation>
    </message>
    <message>
        <source>Your user account has been disabled or has insufficient user privileges.</source>
        <translation>ユーザー アカウントが無効になっているか、ユーザー権限が不足しています。</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>月</translation>
    </message>
    <message>
        <source>Equal to</source>
        <translation>次と等しい</translation>
    </message>
    <message>
        <source>Larkspan Backup is ready.</source>
        <translation>Larkspan Backup の準備ができました。</translation>
    </message>
    <message>
        <source>Failed to back up the following paths:</source>
        <translation>次のパスをバックアップできませんでした:</translation>
    </message>
    <message>
        <source>Larkspan Backup</source>
        <translation>Larkspan Backup</translation>
    </message>
    <message>
        <source>The SSL certificate has been changed. This may mean that the Brackenhold&apos;s certificate has been changed, or someone may be trying to intercept your connection.</source>
        <translation>SSL 証明書が変更されました。Brackenhold の証明書が変更されたか、第三者が接続を傍受しようとしている可能性があります。</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>火</translation>
    </message>
    <message>
        <source>Database error occurs, please try again.</source>
        <translation>データベース エラーが発生しました。もう一度お試しください。</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>接続</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>木</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>失敗</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Untrusted SSL certificate</source>
        <translation>信頼されていない SSL 証明書</translation>
    </message>
    <message>
        <source>January</source>
        <translation>1月</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>水</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>火曜日</translation>
    </message>
    <message>
        <source>Backing up %1</source>
        <translation>%1 をバックアップしています</translation>
    </message>
    <message>
        <source>Applying settings.....</source>
        <translation>設定を適用しています...</translation>
    </message>
    <message>
        <source>Choose source folders</source>
        <translation>バックアップ元のフォルダーを選択</translation>
    </message>
    <message>
        <source>Add new folder</source>
        <translation>新しいフォルダーを追加</translation>
    </message>
    <message>
        <source>time(s)</source>
        <translation>回</translation>
    </message>
    <message>
        <source>Recent activities</source>
        <translation>最近のアクティビティ</translation>
    </message>
    <message>
        <source>Shared folder quota limit reached.</source>
        <translation>共有フォルダーのクォータの上限に達しました。</translation>
    </message>
    <message>
        <source>The connection information is incorrect. Please check your IP address, username and password. If you are connecting to a different server or have reinstalled Larkspan Server, please unlink and create a new task.</source>
        <translation>接続情報が正しくありません。IP アドレス、ユーザー名、パスワードを確認してください。別のサーバーに接続する場合や Larkspan Server を再インストールした場合は、リンクを解除して新しいタスクを作成してください。</translation>
    </message>
    <message>
        <source>Please upgrade Larkspan Backup.</source>
        <translation>Larkspan Backup をアップグレードしてください。</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>オプション</translation>
    </message>
    <message>
        <source>No data</source>
        <translation>データがありません</translation>
    </message>
    <message>
        <source>Your user account does not have sync privileges.</source>
        <translation>このユーザー アカウントには同期の権限がありません。</translation>
    </message>
    <message>
        <source>December</source>
        <translation>12月</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>次へ</translation>
    </message>
    <message>
        <source>Choose the folders to back up</source>
        <translation>バックアップするフォルダーを選択</translation>
    </message>
    <message>
        <source>First run at</source>
        <translation>初回実行時刻</translation>
    </message>
    <message>
        <source>Authentication error</source>
        <translation>認証エラー</translation>
    </message>
    <message>
        <source>Account does not have privileges.</source>
        <translation>アカウントに権限がありません。</translation>
    </message>
    <message>
        <source>File</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>Unlinking...</source>
        <translation>リンクを解除しています...</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>土曜日</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>一時停止中</translation>
    </message>
    <message>
        <source>Sync folder on the server has been re-enabled. Please remove this task and create a new one.</source>
        <translation>サーバー上の同期フォルダーが再度有効になりました。このタスクを削除して、新しいタスクを作成してください。</translation>
    </message>
    <message>
        <source>Please upgrade your Larkspan Server package.</source>
        <translation>Larkspan Server パッケージをアップグレードしてください。</translation>
    </message>
    <message>
        <source>Invalid port number.</source>
        <translation>ポート番号が無効です。</translation>
    </message>
    <message>
        <source>Automatic setup key configured</source>
        <translation>自動セットアップ キーを設定しました</translation>
    </message>
    <message>
        <source>May</source>
        <translation>5月</translation>
    </message>
    <message>
        <source>You do not have the write privilege to this folder. Please select a different folder.</source>
        <translation>このフォルダーへの書き込み権限がありません。別のフォルダーを選択してください。</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>種類</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>このフォルダーは存在しません。</translation>
    </message>
    <message>
        <source>Maximum file size</source>
        <translation>最大ファイル サイズ</translation>
    </message>
    <message>
        <source>March</source>
        <translation>3月</translation>
    </message>
    <message>
        <source>Available storage for Larkspan Server on NAS under 2GB, please remove the files on your NAS and restart Larkspan services.</source>
        <translation>NAS 上の Larkspan Server の空き容量が 2 GB 未満です。NAS のファイルを削除して、Larkspan サービスを再起動してください。</translation>
    </message>
    <message>
        <source>Failed to back up %1 due to insufficient privileges or disk space.</source>
        <translation>権限またはディスク容量が不足しているため、%1 をバックアップできませんでした。</translation>
    </message>
    <message>
        <source>SSL certificate has been changed.</source>
        <translation>SSL 証明書が変更されました。</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>サーバー</translation>
    </message>
    <message>
        <source>Domain name or Fernlink ID</source>
        <translation>ドメイン名または Fernlink ID</translation>
    </message>
    <message>
        <source>About</source>
        <translation>バージョン情報</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>金曜日</translation>
    </message>
    <message>
        <source>Out of space</source>
        <translation>空き容量がありません</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>カスタマイズ</translation>
    </message>
    <message>
        <source>Backup completed.</source>
        <translation>バックアップ完了</translation>
    </message>
    <message>
        <source>February</source>
        <translation>2月</translation>
    </message>
    <message>
        <source>Last backup:</source>
        <translation>前回のバックアップ:</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>アップロードしています...</translation>
    </message>
    <message>
        <source>Backup plan</source>
        <translation>バックアップ計画</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>金</translation>
    </message>
    <message>
        <source>From</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>Backup mode</source>
        <translation>バックアップ モード</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>読み込んでいます...</translation>
    </message>
    <message>
        <source>Back up the folders of this computer to your NAS, with every version kept.</source>
        <translation>このコンピューターのフォルダーを NAS にバックアップし、すべてのバージョンを保持します。</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>土</translation>
    </message>
    <message>
        <source>Synchronization folder is unmounted.</source>
        <translation>同期フォルダーがマウントされていません。</translation>
    </message>
    <message>
        <source>You have read only access to this shared folder. This means you will be able to receive the latest files on Larkspan Server, but the modifications you make will not be uploaded.</source>
        <translation>この共有フォルダーへのアクセス権は読み取り専用です。Larkspan Server の最新のファイルを受け取ることはできますが、ご自身の変更はアップロードされません。</translation>
    </message>
    <message>
        <source>Backup days</source>
        <translation>バックアップする曜日</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Hide removed files</source>
        <translation>削除されたファイルを非表示</translation>
    </message>
    <message>
        <source>Start a backup now?</source>
        <translation>今すぐバックアップを開始しますか?</translation>
    </message>
    <message>
        <source>Unlinking will reset all your backup settings. Are you sure you want to continue?</source>
        <translation>リンクを解除すると、バックアップの設定がすべてリセットされます。続行してもよろしいですか?</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>月曜日</translation>
    </message>
    <message>
        <source>Backup rules</source>
        <translation>バックアップ ルール</translation>
    </message>
    <message>
        <source>One-time password incorrect.</source>
        <translation>ワンタイム パスワードが正しくありません。</translation>
    </message>
    <message>
        <source>Next %1 pages</source>
        <translation>次の %1 ページ</translation>
    </message>
    <message>
        <source>Backup destination is read-only.</source>
        <translation>バックアップ先は読み取り専用です。</translation>
    </message>
    <message>
        <source>Manual proxy settings</source>
        <translation>プロキシを手動で設定</translation>
    </message>
    <message>
        <source>Scheduled backup</source>
        <translation>スケジュール バックアップ</translation>
    </message>
    <message>
        <source>September</source>
        <translation>9月</translation>
    </message>
    <message>
        <source>An error occurred (error code: %1). Please contact Quillmar Online Support for help.</source>
        <translation>エラーが発生しました (エラー コード: %1)。Quillmar オンライン サポートにお問い合わせください。</translation>
    </message>
    <message>
        <source>Next backup:</source>
        <translation>次回のバックアップ:</translation>
    </message>
    <message>
        <source>Please choose at least one day.</source>
        <translation>少なくとも 1 つの曜日を選択してください。</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>月</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>日時</translation>
    </message>
    <message>
        <source>Server user home service is disabled</source>
        <translation>サーバーのユーザー ホーム サービスが無効になっています</translation>
    </message>
    <message>
        <source>Status abnormal</source>
        <translation>状態が異常です</translation>
    </message>
    <message>
        <source>Failed to connect to the Fernlink server. Please check your network settings.</source>
        <translation>Fernlink サーバーに接続できませんでした。ネットワーク設定を確認してください。</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>検索</translation>
    </message>
    <message>
        <source>Invalid Fernlink ID, or Larkspan has not been enabled in Fernlink settings.</source>
        <translation>Fernlink ID が無効か、Fernlink の設定で Larkspan が有効になっていません。</translation>
    </message>
    <message>
        <source>Manual backup</source>
        <translation>手動バックアップ</translation>
    </message>
    <message>
        <source>April</source>
        <translation>4月</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>バージョン</translation>
    </message>
    <message>
        <source>Finishing the automatic setup...</source>
        <translation>自動セットアップを完了しています...</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>フォルダー</translation>
    </message>
    <message>
        <source>The account differs from the one of the existing tasks.</source>
        <translation>このアカウントは既存のタスクのアカウントと異なります。</translation>
    </message>
    <message>
        <source>Backup cancelled</source>
        <translation>バックアップが取り消されました</translation>
    </message>
    <message>
        <source>November</source>
        <translation>11月</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>パス</translation>
    </message>
    <message>
        <source>Backing up...</source>
        <translation>バックアップしています...</translation>
    </message>
    <message>
        <source>Testing connection...</source>
        <translation>接続をテストしています...</translation>
    </message>
    <message>
        <source>Run a backup that was missed while the computer was off.</source>
        <translation>コンピューターの電源が切れていた間に実行されなかったバックアップを実行します。</translation>
    </message>
    <message>
        <source>No shared folder available for backup.</source>
        <translation>バックアップに使用できる共有フォルダーがありません。</translation>
    </message>
    <message>
        <source>The folders you choose are backed up to your NAS.</source>
        <translation>選択したフォルダーが NAS にバックアップされます。</translation>
    </message>
    <message>
        <source>Run every</source>
        <translation>実行間隔</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>フィルター</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>パスワード</translation>
    </message>
    <message>
        <source>Initialization failed.</source>
        <translation>初期化に失敗しました。</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>ヘルプ</translation>
    </message>
    <message>
        <source>Unlink</source>
        <translation>リンク解除</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>昨日</translation>
    </message>
    <message>
        <source>Use a black and white tray icon</source>
        <translation>白黒の通知領域アイコンを使用する</translation>
    </message>
    <message>
        <source>Copyright %1 Larkspan Backup developers. All rights reserved.</source>
        <translation>Copyright %1 Larkspan Backup の開発者。無断複写・転載を禁じます。</translation>
    </message>
    <message>
        <source>Computer name</source>
        <translation>コンピューター名</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>接続しています</translation>
    </message>
    <message>
        <source>Larkspan Backup is initializing...</source>
        <translation>Larkspan Backup を初期化しています...</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>再開</translation>
    </message>
    <message>
        <source>Stop the backup?</source>
        <translation>バックアップを停止しますか?</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>ダウンロード中</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>続行</translation>
    </message>
    <message>
        <source>To</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>User name should not be empty.</source>
        <translation>ユーザー名を入力してください。</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名前</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>サイズ</translation>
    </message>
    <message>
        <source>%1 upgrade failed (error code: %2).</source>
        <translation>%1 のアップグレードに失敗しました (エラー コード: %2)。</translation>
    </message>
    <message>
        <source>Enter your one-time password</source>
        <translation>ワンタイム パスワードを入力してください</translation>
    </message>
    <message>
        <source>Failed to load information. Please try again.</source>
        <translation>情報を読み込めませんでした。もう一度お試しください。</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>分</translation>
    </message>
    <message>
        <source>Back up now</source>
        <translation>今すぐバックアップ</translation>
    </message>
    <message>
        <source>hour(s)</source>
        <translation>時間ごと</translation>
    </message>
    <message>
        <source>Please restart %1 to apply the new language settings.</source>
        <translation>新しい言語設定を適用するには、%1 を再起動してください。</translation>
    </message>
    <message>
        <source>Weekend</source>
        <translation>週末</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>最初のページ</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>詳細設定</translation>
    </message>
    <message>
        <source>An unknown issue has occurred, please restart Larkspan Backup.</source>
        <translation>不明な問題が発生しました。Larkspan Backup を再起動してください。</translation>
    </message>
    <message>
        <source>Shut down after the backup</source>
        <translation>バックアップ後にシャットダウンする</translation>
    </message>
    <message>
        <source>Start Larkspan Backup when I log in</source>
        <translation>ログイン時に Larkspan Backup を起動する</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>情報</translation>
    </message>
    <message>
        <source>Start now</source>
        <translation>今すぐ開始</translation>
    </message>
    <message>
        <source>Maximum retries reached.</source>
        <translation>再試行回数の上限に達しました。</translation>
    </message>
    <message>
        <source>Proxy server IP/port should not be empty.</source>
        <translation>プロキシ サーバーの IP アドレスとポートを入力してください。</translation>
    </message>
    <message>
        <source>Files that match these rules are not backed up.</source>
        <translation>これらのルールに一致するファイルはバックアップされません。</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>今日</translation>
    </message>
    <message>
        <source>SSL warning</source>
        <translation>SSL の警告</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>選択</translation>
    </message>
    <message>
        <source>Access from your current IP address is denied.</source>
        <translation>現在の IP アドレスからのアクセスは拒否されています。</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>リセット</translation>
    </message>
    <message>
        <source>Back up from a folder you can only read</source>
        <translation>読み取り専用のフォルダーからバックアップする</translation>
    </message>
    <message>
        <source>The SSL certificate of the Brackenhold is not trusted. This may mean that it is a self-signed certificate, or someone may be trying to intercept your connection.</source>
        <translation>Brackenhold の SSL 証明書は信頼されていません。自己署名証明書であるか、第三者が接続を傍受しようとしている可能性があります。</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状態</translation>
    </message>
    <message>
        <source>Server shared folder is unmounted</source>
        <translation>サーバーの共有フォルダーがマウントされていません</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>すべて</translation>
    </message>
    <message>
        <source>Processing %1 file(s)...</source>
        <translation>%1 個のファイルを処理しています...</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>復元</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>検索しています...</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>木曜日</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>日曜日</translation>
    </message>
    <message>
        <source>Run missed backups</source>
        <translation>実行されなかったバックアップを実行する</translation>
    </message>
    <message>
        <source>Local folder missing.</source>
        <translation>ローカル フォルダーが見つかりません。</translation>
    </message>
    <message>
        <source>Search for Quillmar NAS in LAN.</source>
        <translation>LAN 内の Quillmar NAS を検索します。</translation>
    </message>
    <message>
        <source>File path</source>
        <translation>ファイル パス</translation>
    </message>
    <message>
        <source>Shutting down needs administrator privileges.</source>
        <translation>シャットダウンには管理者権限が必要です。</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>時間</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>前の月</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>アドレス</translation>
    </message>
    <message>
        <source>User quota limit reached.</source>
        <translation>ユーザー クォータの上限に達しました。</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>概要</translation>
    </message>
    <message>
        <source>Backup data to:</source>
        <translation>データのバックアップ先:</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>操作</translation>
    </message>
    <message>
        <source>One-time password required.</source>
        <translation>ワンタイム パスワードが必要です。</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>ロック中</translation>
    </message>
    <message>
        <source>Remote folder is disabled or is non-existent</source>
        <translation>リモート フォルダーが無効になっているか、存在しません</translation>
    </message>
    <message>
        <source>Authentication error. Remote folder list could not be accessed.</source>
        <translation>認証エラーです。リモート フォルダーの一覧にアクセスできませんでした。</translation>
    </message>
    <message>
        <source>July</source>
        <translation>7月</translation>
    </message>
    <message>
        <source>Less than</source>
        <translation>次より小さい</translation>
    </message>
    <message>
        <source>Double-click to edit</source>
        <translation>ダブルクリックして編集</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>更新しています...</translation>
    </message>
    <message>
        <source>Server mismatched. Please correct your server address, or unlink and start a new connection.</source>
        <translation>サーバーが一致しません。サーバー アドレスを修正するか、リンクを解除して新しい接続を開始してください。</translation>
    </message>
    <message>
        <source>October</source>
        <translation>10月</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>次の月</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>現在</translation>
    </message>
    <message>
        <source>About Larkspan Backup</source>
        <translation>Larkspan Backup について</translation>
    </message>
    <message>
        <source>Account does not have write privileges.</source>
        <translation>アカウントに書き込み権限がありません。</translation>
    </message>
    <message>
        <source>Clean up</source>
        <translation>クリーンアップ</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>日</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>最後のページ</translation>
    </message>
    <message>
        <source>Backup done</source>
        <translation>バックアップ完了</translation>
    </message>
    <message>
        <source>Choose a backup mode</source>
        <translation>バックアップ モードを選択</translation>
    </message>
    <message>
        <source>Show a desktop notification when a backup ends</source>
        <translation>バックアップの終了時にデスクトップ通知を表示する</translation>
    </message>
    <message>
        <source>Read only</source>
        <translation>読み取り専用</translation>
    </message>
    <message>
        <source>Dialog box</source>
        <translation>ダイアログ ボックス</translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation>バックアップ先</translation>
    </message>
    <message>
        <source>Select backup source:</source>
        <translation>バックアップ元を選択:</translation>
    </message>
    <message>
        <source>Not yet selected</source>
        <translation>未選択</translation>
    </message>
    <message>
        <source>%1 changes</source>
        <translation>%1 件の変更</translation>
    </message>
    <message>
        <source>Created date</source>
        <translation>作成日時</translation>
    </message>
    <message>
        <source>Modified Date</source>
        <translation>更新日時</translation>
    </message>
    <message>
        <source>Before you proceed, please make sure you have installed Larkspan Server in Parcel Hall on your Quillmar NAS.</source>
        <translation>続行する前に、Quillmar NAS の Parcel Hall で Larkspan Server がインストールされていることを確認してください。</translation>
    </message>
    <message>
        <source>%1 item</source>
        <translation>%1 個の項目</translation>
    </message>
    <message>
        <source>%1 files restored</source>
        <translation>%1 個のファイルを復元しました</translation>
    </message>
    <message>
        <source>%1 file restored</source>
        <translation>%1 個のファイルを復元しました</translation>
    </message>
    <message>
        <source>%1 local files kept under conflict names</source>
        <translation>%1 個のローカルファイルを競合コピーとして保持しました</translation>
    </message>
    <message>
        <source>%1 local file kept under a conflict name</source>
        <translation>%1 個のローカルファイルを競合コピーとして保持しました</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>フォルダーを開く</translation>
    </message>
    <message>
        <source>No permission to write to this folder.</source>
        <translation>このフォルダーに書き込む権限がありません。</translation>
    </message>
    <message>
        <source>%1 files already up to date</source>
        <translation>%1 個のファイルはすでに最新です</translation>
    </message>
    <message>
        <source>%1 file already up to date</source>
        <translation>%1 個のファイルはすでに最新です</translation>
    </message>
    <message>
        <source>The server at %1 is not a Quillmar NAS with Larkspan Server. Please check the address and the port.</source>
        <translation>%1 のサーバーは Larkspan Server を搭載した Quillmar NAS ではありません。アドレスとポートを確認してください。</translation>
    </message>
    <message>
        <source>Issued to: %1</source>
        <translation>発行先: %1</translation>
    </message>
    <message>
        <source>SHA-256 fingerprint: %1</source>
        <translation>SHA-256 フィンガープリント: %1</translation>
    </message>
    <message>
        <source>Compare the fingerprint with the one your NAS shows before you continue.</source>
        <translation>続行する前に、このフィンガープリントを NAS に表示されているものと比較してください。</translation>
    </message>
    <message>
        <source>Files deleted on this computer</source>
        <translation>このコンピューターで削除されたファイル</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
</context>
</TS>
