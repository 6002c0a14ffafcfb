<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>global</name>
    <message>
        <source>Progress</source>
        <translation>進度</translation>
    </message>
    <message>
        <source>June</source>
        <translation>6月</translation>
    </message>
    <message>
        <source>Add file name</source>
        <translation>新增檔案名稱</translation>
    </message>
    <message>
        <source>Connection failed. Please check your network settings and try again.</source>
        <translation>連線失敗。請檢查網路設定，然後再試一次。</translation>
    </message>
    <message>
        <source>Weekdays</source>
        <translation>平日</translation>
    </message>
    <message>
        <source>Your user quota limit has been reached.</source>
        <translation>已達到您的使用者配額上限。</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>等待中</translation>
    </message>
    <message>
        <source>Previous %1 pages</source>
        <translation>上 %1 頁</translation>
    </message>
    <message>
        <source>Connection to your Quillmar NAS cannot be established in your network environment. Please make sure Fernlink relay service has been enabled on your Quillmar NAS.</source>
        <translation>在您目前的網路環境中無法連線到 Quillmar NAS。請確認 Quillmar NAS 上已啟用 Fernlink 轉送服務。</translation>
    </message>
    <message>
        <source>Files larger than this size are not backed up.</source>
        <translation>大於此大小的檔案不會備份。</translation>
    </message>
    <message>
        <source>Please confirm the settings below.</source>
        <translation>請確認以下設定。</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>語言</translation>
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
        <translation>此帳戶的密碼已過期。請聯絡系統管理員。</translation>
    </message>
    <message>
        <source>The computer will shut down after the backup. Continue?</source>
        <translation>備份完成後電腦將會關機。要繼續嗎？</translation>
    </message>
    <message>
        <source>A new version of Larkspan Backup is available. Click here to update.</source>
        <translation>Larkspan Backup 有新版本可用。按一下這裡進行更新。</translation>
    </message>
    <message>
        <source>User account information is unavailable.</source>
        <translation>無法取得使用者帳戶資訊。</translation>
    </message>
    <message>
        <source>Choose how your files are backed up.</source>
        <translation>選擇檔案的備份方式。</translation>
    </message>
    <message>
        <source>Once a day</source>
        <translation>每天一次</translation>
    </message>
    <message>
        <source>Browse versions</source>
        <translation>瀏覽版本</translation>
    </message>
    <message>
        <source>Invalid username/password or insufficient user privilege.</source>
        <translation>使用者名稱或密碼無效，或使用者權限不足。</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暫停</translation>
    </message>
    <message>
        <source>Real-time backup</source>
        <translation>即時備份</translation>
    </message>
    <message>
        <source>Last week</source>
        <translation>上週</translation>
    </message>
    <message>
        <source>Last uploaded:</source>
        <translation>上次上傳：</translation>
    </message>
    <message>
        <source>Show removed files</source>
        <translation>顯示已刪除的檔案</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>系統預設</translation>
    </message>
    <message>
        <source>Greater than</source>
        <translation>大於</translation>
    </message>
    <message>
        <source>Automatic setup failed.</source>
        <translation>自動設定失敗。</translation>
    </message>
    <message>
        <source>Backup status</source>
        <translation>備份狀態</translation>
    </message>
    <message>
        <source>Checking username and password...</source>
        <translation>正在檢查使用者名稱和密碼...</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>不使用代理伺服器</translation>
    </message>
    <message>
        <source>Your files, backed up as you work</source>
        <translation>一邊工作，一邊備份您的檔案</translation>
    </message>
    <message>
        <source>Proxy server requires authentication</source>
        <translation>代理伺服器需要驗證</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>日曆</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>本機</translation>
    </message>
    <message>
        <source>This directory cannot be synced because one of the subfolders in this directory is being used in an existing sync task. Please select a different folder.</source>
        <translation>無法同步此目錄，因為其中一個子資料夾已用於現有的同步工作。請選擇其他資料夾。</translation>
    </message>
    <message>
        <source>Failed to create the backup task.</source>
        <translation>無法建立備份工作。</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>連接埠</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>代理伺服器</translation>
    </message>
    <message>
        <source>Authentication error. Your user account has been disabled.</source>
        <translation>驗證錯誤。您的使用者帳戶已停用。</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>升級</translation>
    </message>
    <message>
        <source>The target is being used by another backup task, please choose another path or change your computer name.</source>
        <translation>此目標已被其他備份工作使用，請選擇其他路徑或變更電腦名稱。</translation>
    </message>
    <message>
        <source>Connect your Quillmar NAS</source>
        <translation>連線到您的 Quillmar NAS</translation>
    </message>
    <message>
        <source>This folder is invalid. Please choose another folder to sync.</source>
        <translation>此資料夾無效。請選擇其他要同步的資料夾。</translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation>%1 個項目</translation>
    </message>
    <message>
        <source>Server incompatibility. Please align the version of Larkspan Backup and Larkspan Server.</source>
        <translation>伺服器不相容。請讓 Larkspan Backup 與 Larkspan Server 的版本一致。</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>星期三</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>下載</translation>
    </message>
    <message>
        <source>Continue anyway</source>
        <translation>仍要繼續</translation>
    </message>
    <message>
        <source>Failed to update Larkspan database. Please restart or reinstall Larkspan Backup to resume syncing.</source>
        <translation>無法更新 Larkspan 資料庫。請重新啟動或重新安裝 Larkspan Backup 以繼續同步。</translation>
    </message>
    <message>
        <source>Link to your NAS and start backing up your data immediately.</source>
        <translation>連線到您的 NAS，立即開始備份資料。</translation>
    </message>
    <message>
        <source>Use system proxy settings</source>
        <translation>使用系統代理伺服器設定</translation>
    </message>
    <message>
        <source>Files whose names begin with a point</source>
        <translation>名稱以點開頭的檔案</translation>
    </message>
    <message>
        <source>0 means no limit</source>
        <translation>0 表示不限制</translation>
    </message>
    <message>
        <source>Every day</source>
        <translation>每天</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>上個月</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>帳戶</translation>
    </message>
    <message>
        <source>Temporary files</source>
        <translation>暫存檔案</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>August</source>
        <translation>8月</translation>
    </message>
    <message>
        <source>Do you wish to switch to Fernlink? Even when on the go, your data to be protected as long as you&apos;re online.</source>
        <translation>要切換到 Fernlink 嗎？即使外出，只要連上網路，您的資料就能受到保護。</translation>
    </message>
    <message>
        <source>Taking snapshot…</source>
        <translation>正在建立快照…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>錯誤</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>結束</translation>
    </message>
    <message>
        <source>Date range</source>
        <translation>日期範圍</translation>
    </message>
    <message>
        <source>Main app</source>
        <translation>主視窗</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>資料夾</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>This shared folder is already in sync with your computer.</source>
        <translation>此共用資料夾已與您的電腦同步。</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>使用者名稱</translation>
    </message>
    <message>
        <source>Enable SSL data transmission encryption</source>
        <translation>啟用 SSL 資料傳輸加密</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>天</translation>
    </message>
    <message>
        <source>Keep files on the server when they are deleted locally</source>
        <translation>在本機刪除檔案時，保留伺服器上的檔案</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>遠端</translation>
    </message>
    <message>
        <source>Version Explorer</source>
        <translation>版本總管</translation>
    </message>
    <message>
        <source>Set when the backup runs.</source>
        <translation>設定備份的執行時間。</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>套用</translation>
    </message>
    <message>
        <source>One-time password required. Please log in to BHM to configure your one-time password.</source>
        <translation>需要一次性密碼。請登入 BHM 設定您的一次性密碼。</translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation>關鍵字</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>稍後再說</translation>
    </message>
    <message>
        <source>Excluded paths</source>
        <translation>排除的路徑</translation>
    </message>
    <message>
        <source>You do not have read-write privilege to the following folders:</source>
        <translation>您對下列資料夾沒有讀寫權限：</translation>
    </message>
    <message>
        <source>Failed to update the backup plan.</source>
        <translation>無法更新備份計畫。</translation>
    </message>
    <message>
        <source>Backup times</source>
        <translation>備份次數</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>重新整理</translation>
    </message>
    <message>
        <source>Your user account has been disabled or has insufficient user privileges.</source>
        <translation>您的使用者帳戶已停用或使用者權限不足。</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>月</translation>
    </message>
    <message>
        <source>Equal to</source>
        <translation>等於</translation>
    </message>
    <message>
        <source>Larkspan Backup is ready.</source>
        <translation>Larkspan Backup 已準備就緒。</translation>
    </message>
    <message>
        <source>Failed to back up the following paths:</source>
        <translation>無法備份下列路徑：</translation>
    </message>
    <message>
        <source>Larkspan Backup</source>
        <translation>Larkspan Backup</translation>
    </message>
    <message>
        <source>The SSL certificate has been changed. This may mean that the Brackenhold&apos;s certificate has been changed, or someone may be trying to intercept your connection.</source>
        <translation>SSL 憑證已變更。這可能表示 Brackenhold 的憑證已更換，也可能有人正試圖攔截您的連線。</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>週二</translation>
    </message>
    <message>
        <source>Database error occurs, please try again.</source>
        <translation>發生資料庫錯誤，請再試一次。</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>連線</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>週四</translation>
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
        <translation>不受信任的 SSL 憑證</translation>
    </message>
    <message>
        <source>January</source>
        <translation>1月</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>週三</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>星期二</translation>
    </message>
    <message>
        <source>Backing up %1</source>
        <translation>正在備份 %1</translation>
    </message>
    <message>
        <source>Applying settings.....</source>
        <translation>正在套用設定...</translation>
    </message>
    <message>
        <source>Choose source folders</source>
        <translation>選擇來源資料夾</translation>
    </message>
    <message>
        <source>Add new folder</source>
        <translation>新增資料夾</translation>
    </message>
    <message>
        <source>time(s)</source>
        <translation>次</translation>
    </message>
    <message>
        <source>Recent activities</source>
        <translation>最近的活動</translation>
    </message>
    <message>
        <source>Shared folder quota limit reached.</source>
        <translation>已達到共用資料夾配額上限。</translation>
    </message>
    <message>
        <source>The connection information is incorrect. Please check your IP address, username and password. If you are connecting to a different server or have reinstalled Larkspan Server, please unlink and create a new task.</source>
        <translation>連線資訊不正確。請檢查 IP 位址、使用者名稱和密碼。如果您要連線到其他伺服器，或已重新安裝 Larkspan Server，請取消連結並建立新工作。</translation>
    </message>
    <message>
        <source>Please upgrade Larkspan Backup.</source>
        <translation>請升級 Larkspan Backup。</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>選項</translation>
    </message>
    <message>
        <source>No data</source>
        <translation>沒有資料</translation>
    </message>
    <message>
        <source>Your user account does not have sync privileges.</source>
        <translation>您的使用者帳戶沒有同步權限。</translation>
    </message>
    <message>
        <source>December</source>
        <translation>12月</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>下一步</translation>
    </message>
    <message>
        <source>Choose the folders to back up</source>
        <translation>選擇要備份的資料夾</translation>
    </message>
    <message>
        <source>First run at</source>
        <translation>首次執行時間</translation>
    </message>
    <message>
        <source>Authentication error</source>
        <translation>驗證錯誤</translation>
    </message>
    <message>
        <source>Account does not have privileges.</source>
        <translation>帳戶沒有權限。</translation>
    </message>
    <message>
        <source>File</source>
        <translation>檔案</translation>
    </message>
    <message>
        <source>Unlinking...</source>
        <translation>正在取消連結...</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>星期六</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>已暫停</translation>
    </message>
    <message>
        <source>Sync folder on the server has been re-enabled. Please remove this task and create a new one.</source>
        <translation>伺服器上的同步資料夾已重新啟用。請移除此工作並建立新工作。</translation>
    </message>
    <message>
        <source>Please upgrade your Larkspan Server package.</source>
        <translation>請升級您的 Larkspan Server 套件。</translation>
    </message>
    <message>
        <source>Invalid port number.</source>
        <translation>連接埠號碼無效。</translation>
    </message>
    <message>
        <source>Automatic setup key configured</source>
        <translation>已設定自動設定金鑰</translation>
    </message>
    <message>
        <source>May</source>
        <translation>5月</translation>
    </message>
    <message>
        <source>You do not have the write privilege to this folder. Please select a different folder.</source>
        <translation>您對此資料夾沒有寫入權限。請選擇其他資料夾。</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>類型</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>此資料夾不存在。</translation>
    </message>
    <message>
        <source>Maximum file size</source>
        <translation>檔案大小上限</translation>
    </message>
    <message>
        <source>March</source>
        <translation>3月</translation>
    </message>
    <message>
        <source>Available storage for Larkspan Server on NAS under 2GB, please remove the files on your NAS and restart Larkspan services.</source>
        <translation>NAS 上可供 Larkspan Server 使用的儲存空間不足 2 GB，請移除 NAS 上的檔案並重新啟動 Larkspan 服務。</translation>
    </message>
    <message>
        <source>Failed to back up %1 due to insufficient privileges or disk space.</source>
        <translation>由於權限或磁碟空間不足，無法備份 %1。</translation>
    </message>
    <message>
        <source>SSL certificate has been changed.</source>
        <translation>SSL 憑證已變更。</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>伺服器</translation>
    </message>
    <message>
        <source>Domain name or Fernlink ID</source>
        <translation>網域名稱或 Fernlink ID</translation>
    </message>
    <message>
        <source>About</source>
        <translation>關於</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>星期五</translation>
    </message>
    <message>
        <source>Out of space</source>
        <translation>空間不足</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>自訂</translation>
    </message>
    <message>
        <source>Backup completed.</source>
        <translation>備份已完成。</translation>
    </message>
    <message>
        <source>February</source>
        <translation>2月</translation>
    </message>
    <message>
        <source>Last backup:</source>
        <translation>上次備份：</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>正在上傳...</translation>
    </message>
    <message>
        <source>Backup plan</source>
        <translation>備份計畫</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>週五</translation>
    </message>
    <message>
        <source>From</source>
        <translation>從</translation>
    </message>
    <message>
        <source>Backup mode</source>
        <translation>備份模式</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>正在載入...</translation>
    </message>
    <message>
        <source>Back up the folders of this computer to your NAS, with every version kept.</source>
        <translation>將這台電腦的資料夾備份到您的 NAS，並保留每個版本。</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>週六</translation>
    </message>
    <message>
        <source>Synchronization folder is unmounted.</source>
        <translation>同步資料夾未掛載。</translation>
    </message>
    <message>
        <source>You have read only access to this shared folder. This means you will be able to receive the latest files on Larkspan Server, but the modifications you make will not be uploaded.</source>
        <translation>您對此共用資料夾只有唯讀權限。這表示您可以接收 Larkspan Server 上的最新檔案，但您所做的修改不會上傳。</translation>
    </message>
    <message>
        <source>Backup days</source>
        <translation>備份日</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>已完成</translation>
    </message>
    <message>
        <source>Hide removed files</source>
        <translation>隱藏已刪除的檔案</translation>
    </message>
    <message>
        <source>Start a backup now?</source>
        <translation>要立即開始備份嗎？</translation>
    </message>
    <message>
        <source>Unlinking will reset all your backup settings. Are you sure you want to continue?</source>
        <translation>取消連結會重設您所有的備份設定。確定要繼續嗎？</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>星期一</translation>
    </message>
    <message>
        <source>Backup rules</source>
        <translation>備份規則</translation>
    </message>
    <message>
        <source>One-time password incorrect.</source>
        <translation>一次性密碼不正確。</translation>
    </message>
    <message>
        <source>Next %1 pages</source>
        <translation>下 %1 頁</translation>
    </message>
    <message>
        <source>Backup destination is read-only.</source>
        <translation>備份目的地為唯讀。</translation>
    </message>
    <message>
        <source>Manual proxy settings</source>
        <translation>手動代理伺服器設定</translation>
    </message>
    <message>
        <source>Scheduled backup</source>
        <translation>排程備份</translation>
    </message>
    <message>
        <source>September</source>
        <translation>9月</translation>
    </message>
    <message>
        <source>An error occurred (error code: %1). Please contact Quillmar Online Support for help.</source>
        <translation>發生錯誤（錯誤代碼：%1）。請聯絡 Quillmar 線上支援以取得協助。</translation>
    </message>
    <message>
        <source>Next backup:</source>
        <translation>下次備份：</translation>
    </message>
    <message>
        <source>Please choose at least one day.</source>
        <translation>請至少選擇一天。</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>週一</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>日期和時間</translation>
    </message>
    <message>
        <source>Server user home service is disabled</source>
        <translation>伺服器的使用者家目錄服務已停用</translation>
    </message>
    <message>
        <source>Status abnormal</source>
        <translation>狀態異常</translation>
    </message>
    <message>
        <source>Failed to connect to the Fernlink server. Please check your network settings.</source>
        <translation>無法連線到 Fernlink 伺服器。請檢查網路設定。</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>搜尋</translation>
    </message>
    <message>
        <source>Invalid Fernlink ID, or Larkspan has not been enabled in Fernlink settings.</source>
        <translation>Fernlink ID 無效，或未在 Fernlink 設定中啟用 Larkspan。</translation>
    </message>
    <message>
        <source>Manual backup</source>
        <translation>手動備份</translation>
    </message>
    <message>
        <source>April</source>
        <translation>4月</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>版本</translation>
    </message>
    <message>
        <source>Finishing the automatic setup...</source>
        <translation>正在完成自動設定...</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>資料夾</translation>
    </message>
    <message>
        <source>The account differs from the one of the existing tasks.</source>
        <translation>此帳戶與現有工作的帳戶不同。</translation>
    </message>
    <message>
        <source>Backup cancelled</source>
        <translation>備份已取消</translation>
    </message>
    <message>
        <source>November</source>
        <translation>11月</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>路徑</translation>
    </message>
    <message>
        <source>Backing up...</source>
        <translation>正在備份...</translation>
    </message>
    <message>
        <source>Testing connection...</source>
        <translation>正在測試連線...</translation>
    </message>
    <message>
        <source>Run a backup that was missed while the computer was off.</source>
        <translation>執行電腦關機期間錯過的備份。</translation>
    </message>
    <message>
        <source>No shared folder available for backup.</source>
        <translation>沒有可用於備份的共用資料夾。</translation>
    </message>
    <message>
        <source>The folders you choose are backed up to your NAS.</source>
        <translation>您選擇的資料夾將備份到您的 NAS。</translation>
    </message>
    <message>
        <source>Run every</source>
        <translation>執行間隔</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>篩選</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密碼</translation>
    </message>
    <message>
        <source>Initialization failed.</source>
        <translation>初始化失敗。</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>說明</translation>
    </message>
    <message>
        <source>Unlink</source>
        <translation>取消連結</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>昨天</translation>
    </message>
    <message>
        <source>Use a black and white tray icon</source>
        <translation>使用黑白通知區域圖示</translation>
    </message>
    <message>
        <source>Copyright %1 Larkspan Backup developers. All rights reserved.</source>
        <translation>Copyright %1 Larkspan Backup 開發者。保留所有權利。</translation>
    </message>
    <message>
        <source>Computer name</source>
        <translation>電腦名稱</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>正在連線</translation>
    </message>
    <message>
        <source>Larkspan Backup is initializing...</source>
        <translation>Larkspan Backup 正在初始化...</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>繼續</translation>
    </message>
    <message>
        <source>Stop the backup?</source>
        <translation>要停止備份嗎？</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>正在下載</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>繼續</translation>
    </message>
    <message>
        <source>To</source>
        <translation>至</translation>
    </message>
    <message>
        <source>User name should not be empty.</source>
        <translation>使用者名稱不可空白。</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名稱</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>%1 upgrade failed (error code: %2).</source>
        <translation>%1 升級失敗（錯誤代碼：%2）。</translation>
    </message>
    <message>
        <source>Enter your one-time password</source>
        <translation>輸入您的一次性密碼</translation>
    </message>
    <message>
        <source>Failed to load information. Please try again.</source>
        <translation>無法載入資訊。請再試一次。</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>分鐘</translation>
    </message>
    <message>
        <source>Back up now</source>
        <translation>立即備份</translation>
    </message>
    <message>
        <source>hour(s)</source>
        <translation>小時</translation>
    </message>
    <message>
        <source>Please restart %1 to apply the new language settings.</source>
        <translation>請重新啟動 %1 以套用新的語言設定。</translation>
    </message>
    <message>
        <source>Weekend</source>
        <translation>週末</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>第一頁</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>進階</translation>
    </message>
    <message>
        <source>An unknown issue has occurred, please restart Larkspan Backup.</source>
        <translation>發生不明問題，請重新啟動 Larkspan Backup。</translation>
    </message>
    <message>
        <source>Shut down after the backup</source>
        <translation>備份完成後關機</translation>
    </message>
    <message>
        <source>Start Larkspan Backup when I log in</source>
        <translation>登入時啟動 Larkspan Backup</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>資訊</translation>
    </message>
    <message>
        <source>Start now</source>
        <translation>立即開始</translation>
    </message>
    <message>
        <source>Maximum retries reached.</source>
        <translation>已達到重試次數上限。</translation>
    </message>
    <message>
        <source>Proxy server IP/port should not be empty.</source>
        <translation>代理伺服器 IP/連接埠不可空白。</translation>
    </message>
    <message>
        <source>Files that match these rules are not backed up.</source>
        <translation>符合這些規則的檔案不會備份。</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>今天</translation>
    </message>
    <message>
        <source>SSL warning</source>
        <translation>SSL 警告</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>選擇</translation>
    </message>
    <message>
        <source>Access from your current IP address is denied.</source>
        <translation>已拒絕來自您目前 IP 位址的存取。</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>上一步</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>重設</translation>
    </message>
    <message>
        <source>Back up from a folder you can only read</source>
        <translation>從唯讀資料夾備份</translation>
    </message>
    <message>
        <source>The SSL certificate of the Brackenhold is not trusted. This may mean that it is a self-signed certificate, or someone may be trying to intercept your connection.</source>
        <translation>Brackenhold 的 SSL 憑證不受信任。這可能表示它是自我簽署的憑證，也可能有人正試圖攔截您的連線。</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>狀態</translation>
    </message>
    <message>
        <source>Server shared folder is unmounted</source>
        <translation>伺服器共用資料夾未掛載</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>任何</translation>
    </message>
    <message>
        <source>Processing %1 file(s)...</source>
        <translation>正在處理 %1 個檔案...</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>還原</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>正在搜尋...</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>星期四</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>星期日</translation>
    </message>
    <message>
        <source>Run missed backups</source>
        <translation>執行錯過的備份</translation>
    </message>
    <message>
        <source>Local folder missing.</source>
        <translation>找不到本機資料夾。</translation>
    </message>
    <message>
        <source>Search for Quillmar NAS in LAN.</source>
        <translation>在區域網路 (LAN) 中搜尋 Quillmar NAS。</translation>
    </message>
    <message>
        <source>File path</source>
        <translation>檔案路徑</translation>
    </message>
    <message>
        <source>Shutting down needs administrator privileges.</source>
        <translation>關機需要系統管理員權限。</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>小時</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>上個月</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>位址</translation>
    </message>
    <message>
        <source>User quota limit reached.</source>
        <translation>已達到使用者配額上限。</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>摘要</translation>
    </message>
    <message>
        <source>Backup data to:</source>
        <translation>資料備份到：</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>操作</translation>
    </message>
    <message>
        <source>One-time password required.</source>
        <translation>需要一次性密碼。</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>已鎖定</translation>
    </message>
    <message>
        <source>Remote folder is disabled or is non-existent</source>
        <translation>遠端資料夾已停用或不存在</translation>
    </message>
    <message>
        <source>Authentication error. Remote folder list could not be accessed.</source>
        <translation>驗證錯誤。無法存取遠端資料夾清單。</translation>
    </message>
    <message>
        <source>July</source>
        <translation>7月</translation>
    </message>
    <message>
        <source>Less than</source>
        <translation>小於</translation>
    </message>
    <message>
        <source>Double-click to edit</source>
        <translation>按兩下以編輯</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>正在更新...</translation>
    </message>
    <message>
        <source>Server mismatched. Please correct your server address, or unlink and start a new connection.</source>
        <translation>伺服器不符。請更正伺服器位址，或取消連結後建立新的連線。</translation>
    </message>
    <message>
        <source>October</source>
        <translation>10月</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>下個月</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>現在</translation>
    </message>
    <message>
        <source>About Larkspan Backup</source>
        <translation>關於 Larkspan Backup</translation>
    </message>
    <message>
        <source>Account does not have write privileges.</source>
        <translation>帳戶沒有寫入權限。</translation>
    </message>
    <message>
        <source>Clean up</source>
        <translation>清理</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>週日</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>最後一頁</translation>
    </message>
    <message>
        <source>Backup done</source>
        <translation>備份完成</translation>
    </message>
    <message>
        <source>Choose a backup mode</source>
        <translation>選擇備份模式</translation>
    </message>
    <message>
        <source>Show a desktop notification when a backup ends</source>
        <translation>備份結束時顯示桌面通知</translation>
    </message>
    <message>
        <source>Read only</source>
        <translation>唯讀</translation>
    </message>
    <message>
        <source>Dialog box</source>
        <translation>對話方塊</translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation>備份目的地</translation>
    </message>
    <message>
        <source>Select backup source:</source>
        <translation>選擇備份來源：</translation>
    </message>
    <message>
        <source>Not yet selected</source>
        <translation>尚未選擇</translation>
    </message>
    <message>
        <source>%1 changes</source>
        <translation>%1 項變更</translation>
    </message>
    <message>
        <source>Created date</source>
        <translation>建立日期</translation>
    </message>
    <message>
        <source>Modified Date</source>
        <translation>修改日期</translation>
    </message>
    <message>
        <source>Before you proceed, please make sure you have installed Larkspan Server in Parcel Hall on your Quillmar NAS.</source>
        <translation>繼續之前，請確認您已在 Quillmar NAS 的 Parcel Hall 中安裝 Larkspan Server。</translation>
    </message>
    <message>
        <source>%1 item</source>
        <translation>%1 個項目</translation>
    </message>
    <message>
        <source>%1 files restored</source>
        <translation>已還原 %1 個檔案</translation>
    </message>
    <message>
        <source>%1 file restored</source>
        <translation>已還原 %1 個檔案</translation>
    </message>
    <message>
        <source>%1 local files kept under conflict names</source>
        <translation>%1 個本機檔案已保留為衝突副本</translation>
    </message>
    <message>
        <source>%1 local file kept under a conflict name</source>
        <translation>%1 個本機檔案已保留為衝突副本</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>開啟資料夾</translation>
    </message>
    <message>
        <source>No permission to write to this folder.</source>
        <translation>沒有寫入此資料夾的權限。</translation>
    </message>
    <message>
        <source>%1 files already up to date</source>
        <translation>%1 個檔案已是最新</translation>
    </message>
    <message>
        <source>%1 file already up to date</source>
        <translation>%1 個檔案已是最新</translation>
    </message>
    <message>
        <source>The server at %1 is not a Quillmar NAS with Larkspan Server. Please check the address and the port.</source>
        <translation>位於 %1 的伺服器不是安裝了 Larkspan Server 的 Quillmar NAS。請檢查位址和連接埠。</translation>
    </message>
    <message>
        <source>Issued to: %1</source>
        <translation>核發給：%1</translation>
    </message>
    <message>
        <source>SHA-256 fingerprint: %1</source>
        <translation>SHA-256 指紋：%1</translation>
    </message>
    <message>
        <source>Compare the fingerprint with the one your NAS shows before you continue.</source>
        <translation>繼續之前，請將此指紋與您的 NAS 上顯示的指紋進行比對。</translation>
    </message>
    <message>
        <source>Files deleted on this computer</source>
        <translation>在這台電腦上刪除的檔案</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
</context>
</TS>
