<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>global</name>
    <message>
        <source>Progress</source>
        <translation>进度</translation>
    </message>
    <message>
        <source>June</source>
        <translation>6月</translation>
    </message>
    <message>
        <source>Add file name</source>
        <translation>添加文件名</translation>
    </message>
    <message>
        <source>Connection failed. Please check your network settings and try again.</source>
        <translation>连接失败。请检查网络设置，然后重试。</translation>
    </message>
    <message>
        <source>Weekdays</source>
        <translation>工作日</translation>
    </message>
    <message>
        <source>Your user quota limit has been reached.</source>
        <translation>已达到您的用户配额上限。</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>等待中</translation>
    </message>
    <message>
        <source>Previous %1 pages</source>
        <translation>上 %1 页</translation>
    </message>
    <message>
        <source>Connection to your Quillmar NAS cannot be established in your network environment. Please make sure Fernlink relay service has been enabled on your Quillmar NAS.</source>
        <translation>在当前网络环境中无法连接到您的 Quillmar NAS。请确认 Quillmar NAS 上已启用 Fernlink 中继服务。</translation>
    </message>
    <message>
        <source>Files larger than this size are not backed up.</source>
        <translation>大于此大小的文件不会备份。</translation>
    </message>
    <message>
        <source>Please confirm the settings below.</source>
        <translation>请确认以下设置。</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>周</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>正在准备</translation>
    </message>
    <message>
        <source>The password of this account has expired. Please contact the system administrator.</source>
        <translation>此帐户的密码已过期。请联系系统管理员。</translation>
    </message>
    <message>
        <source>The computer will shut down after the backup. Continue?</source>
        <translation>备份完成后计算机将关机。是否继续？</translation>
    </message>
    <message>
        <source>A new version of Larkspan Backup is available. Click here to update.</source>
        <translation>Larkspan Backup 有新版本可用。单击此处进行更新。</translation>
    </message>
    <message>
        <source>User account information is unavailable.</source>
        <translation>无法获取用户帐户信息。</translation>
    </message>
    <message>
        <source>Choose how your files are backed up.</source>
        <translation>选择文件的备份方式。</translation>
    </message>
    <message>
        <source>Once a day</source>
        <translation>每天一次</translation>
    </message>
    <message>
        <source>Browse versions</source>
        <translation>浏览版本</translation>
    </message>
    <message>
        <source>Invalid username/password or insufficient user privilege.</source>
        <translation>用户名或密码无效，或用户权限不足。</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>Real-time backup</source>
        <translation>实时备份</translation>
    </message>
    <message>
        <source>Last week</source>
        <translation>上周</translation>
    </message>
    <message>
        <source>Last uploaded:</source>
        <translation>上次上传：</translation>
    </message>
    <message>
        <source>Show removed files</source>
        <translation>显示已删除的文件</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>系统默认</translation>
    </message>
    <message>
        <source>Greater than</source>
        <translation>大于</translation>
    </message>
    <message>
        <source>Automatic setup failed.</source>
        <translation>自动设置失败。</translation>
    </message>
    <message>
        <source>Backup status</source>
        <translation>备份状态</translation>
    </message>
    <message>
        <source>Checking username and password...</source>
        <translation>正在检查用户名和密码...</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>不使用代理</translation>
    </message>
    <message>
        <source>Your files, backed up as you work</source>
        <translation>边工作边备份，文件有保障</translation>
    </message>
    <message>
        <source>Proxy server requires authentication</source>
        <translation>代理服务器需要身份验证</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>日历</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>本地</translation>
    </message>
    <message>
        <source>This directory cannot be synced because one of the subfolders in this directory is being used in an existing sync task. Please select a different folder.</source>
        <translation>无法同步此目录，因为其中的一个子文件夹已用于现有的同步任务。请选择其他文件夹。</translation>
    </message>
    <message>
        <source>Failed to create the backup task.</source>
        <translation>无法创建备份任务。</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>端口</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>代理</translation>
    </message>
    <message>
        <source>Authentication error. Your user account has been disabled.</source>
        <translation>身份验证错误。您的用户帐户已被禁用。</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>升级</translation>
    </message>
    <message>
        <source>The target is being used by another backup task, please choose another path or change your computer name.</source>
        <translation>该目标已被另一个备份任务使用，请选择其他路径或更改计算机名称。</translation>
    </message>
    <message>
        <source>Connect your Quillmar NAS</source>
        <translation>连接您的 Quillmar NAS</translation>
    </message>
    <message>
        <source>This folder is invalid. Please choose another folder to sync.</source>
        <translation>此文件夹无效。请选择其他要同步的文件夹。</translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation>%1 个项目</translation>
    </message>
    <message>
        <source>Server incompatibility. Please align the version of Larkspan Backup and Larkspan Server.</source>
        <translation>服务器不兼容。请使 Larkspan Backup 与 Larkspan Server 的版本保持一致。</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>星期三</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>下载</translation>
    </message>
    <message>
        <source>Continue anyway</source>
        <translation>仍然继续</translation>
    </message>
    <message>
        <source>Failed to update Larkspan database. Please restart or reinstall Larkspan Backup to resume syncing.</source>
        <translation>无法更新 Larkspan 数据库。请重新启动或重新安装 Larkspan Backup 以继续同步。</translation>
    </message>
    <message>
        <source>Link to your NAS and start backing up your data immediately.</source>
        <translation>连接到您的 NAS，立即开始备份数据。</translation>
    </message>
    <message>
        <source>Use system proxy settings</source>
        <translation>使用系统代理设置</translation>
    </message>
    <message>
        <source>Files whose names begin with a point</source>
        <translation>名称以点开头的文件</translation>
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
        <translation>上个月</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>帐户</translation>
    </message>
    <message>
        <source>Temporary files</source>
        <translation>临时文件</translation>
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
        <translation>是否切换到 Fernlink？即使在外出时，只要联网，您的数据就能受到保护。</translation>
    </message>
    <message>
        <source>Taking snapshot…</source>
        <translation>正在创建快照…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Date range</source>
        <translation>日期范围</translation>
    </message>
    <message>
        <source>Main app</source>
        <translation>主窗口</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>This shared folder is already in sync with your computer.</source>
        <translation>此共享文件夹已与您的计算机同步。</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>用户名</translation>
    </message>
    <message>
        <source>Enable SSL data transmission encryption</source>
        <translation>启用 SSL 数据传输加密</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>天</translation>
    </message>
    <message>
        <source>Keep files on the server when they are deleted locally</source>
        <translation>本地删除文件时在服务器上保留这些文件</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>远程</translation>
    </message>
    <message>
        <source>Version Explorer</source>
        <translation>版本浏览器</translation>
    </message>
    <message>
        <source>Set when the backup runs.</source>
        <translation>设置备份的运行时间。</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>应用</translation>
    </message>
    <message>
        <source>One-time password required. Please log in to BHM to configure your one-time password.</source>
        <translation>需要一次性密码。请登录 BHM 设置您的一次性密码。</translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation>关键字</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>以后再说</translation>
    </message>
    <message>
        <source>Excluded paths</source>
        <translation>排除的路径</translation>
    </message>
    <message>
        <source>You do not have read-write privilege to the following folders:</source>
        <translation>您对以下文件夹没有读写权限：</translation>
    </message>
    <message>
        <source>Failed to update the backup plan.</source>
        <translation>无法更新备份计划。</translation>
    </message>
    <message>
        <source>Backup times</source>
        <translation>备份次数</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>Your user account has been disabled or has insufficient user privileges.</source>
        <translation>您的用户帐户已被禁用或用户权限不足。</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>月</translation>
    </message>
    <message>
        <source>Equal to</source>
        <translation>等于</translation>
    </message>
    <message>
        <source>Larkspan Backup is ready.</source>
        <translation>Larkspan Backup 已准备就绪。</translation>
    </message>
    <message>
        <source>Failed to back up the following paths:</source>
        <translation>无法备份以下路径：</translation>
    </message>
    <message>
        <source>Larkspan Backup</source>
        <translation>Larkspan Backup</translation>
    </message>
    <message>
        <source>The SSL certificate has been changed. This may mean that the Brackenhold&apos;s certificate has been changed, or someone may be trying to intercept your connection.</source>
        <translation>SSL 证书已更改。这可能表示 Brackenhold 的证书已更换，也可能有人正试图拦截您的连接。</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>周二</translation>
    </message>
    <message>
        <source>Database error occurs, please try again.</source>
        <translation>发生数据库错误，请重试。</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>周四</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Untrusted SSL certificate</source>
        <translation>不受信任的 SSL 证书</translation>
    </message>
    <message>
        <source>January</source>
        <translation>1月</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>周三</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>星期二</translation>
    </message>
    <message>
        <source>Backing up %1</source>
        <translation>正在备份 %1</translation>
    </message>
    <message>
        <source>Applying settings.....</source>
        <translation>正在应用设置...</translation>
    </message>
    <message>
        <source>Choose source folders</source>
        <translation>选择源文件夹</translation>
    </message>
    <message>
        <source>Add new folder</source>
        <translation>新建文件夹</translation>
    </message>
    <message>
        <source>time(s)</source>
        <translation>次</translation>
    </message>
    <message>
        <source>Recent activities</source>
        <translation>最近活动</translation>
    </message>
    <message>
        <source>Shared folder quota limit reached.</source>
        <translation>已达到共享文件夹配额上限。</translation>
    </message>
    <message>
        <source>The connection information is incorrect. Please check your IP address, username and password. If you are connecting to a different server or have reinstalled Larkspan Server, please unlink and create a new task.</source>
        <translation>连接信息不正确。请检查 IP 地址、用户名和密码。如果您要连接其他服务器或已重新安装 Larkspan Server，请解除链接并创建新任务。</translation>
    </message>
    <message>
        <source>Please upgrade Larkspan Backup.</source>
        <translation>请升级 Larkspan Backup。</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>选项</translation>
    </message>
    <message>
        <source>No data</source>
        <translation>无数据</translation>
    </message>
    <message>
        <source>Your user account does not have sync privileges.</source>
        <translation>您的用户帐户没有同步权限。</translation>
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
        <translation>选择要备份的文件夹</translation>
    </message>
    <message>
        <source>First run at</source>
        <translation>首次运行时间</translation>
    </message>
    <message>
        <source>Authentication error</source>
        <translation>身份验证错误</translation>
    </message>
    <message>
        <source>Account does not have privileges.</source>
        <translation>帐户没有权限。</translation>
    </message>
    <message>
        <source>File</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>Unlinking...</source>
        <translation>正在解除链接...</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>星期六</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>已暂停</translation>
    </message>
    <message>
        <source>Sync folder on the server has been re-enabled. Please remove this task and create a new one.</source>
        <translation>服务器上的同步文件夹已重新启用。请删除此任务并创建新任务。</translation>
    </message>
    <message>
        <source>Please upgrade your Larkspan Server package.</source>
        <translation>请升级您的 Larkspan Server 套件。</translation>
    </message>
    <message>
        <source>Invalid port number.</source>
        <translation>端口号无效。</translation>
    </message>
    <message>
        <source>Automatic setup key configured</source>
        <translation>已配置自动设置密钥</translation>
    </message>
    <message>
        <source>May</source>
        <translation>5月</translation>
    </message>
    <message>
        <source>You do not have the write privilege to this folder. Please select a different folder.</source>
        <translation>您对此文件夹没有写入权限。请选择其他文件夹。</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>此文件夹不存在。</translation>
    </message>
    <message>
        <source>Maximum file size</source>
        <translation>最大文件大小</translation>
    </message>
    <message>
        <source>March</source>
        <translation>3月</translation>
    </message>
    <message>
        <source>Available storage for Larkspan Server on NAS under 2GB, please remove the files on your NAS and restart Larkspan services.</source>
        <translation>NAS 上可供 Larkspan Server 使用的存储空间不足 2 GB，请删除 NAS 上的文件并重新启动 Larkspan 服务。</translation>
    </message>
    <message>
        <source>Failed to back up %1 due to insufficient privileges or disk space.</source>
        <translation>由于权限或磁盘空间不足，无法备份 %1。</translation>
    </message>
    <message>
        <source>SSL certificate has been changed.</source>
        <translation>SSL 证书已更改。</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>服务器</translation>
    </message>
    <message>
        <source>Domain name or Fernlink ID</source>
        <translation>域名或 Fernlink ID</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>星期五</translation>
    </message>
    <message>
        <source>Out of space</source>
        <translation>空间不足</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>自定义</translation>
    </message>
    <message>
        <source>Backup completed.</source>
        <translation>备份已完成。</translation>
    </message>
    <message>
        <source>February</source>
        <translation>2月</translation>
    </message>
    <message>
        <source>Last backup:</source>
        <translation>上次备份：</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>正在上传...</translation>
    </message>
    <message>
        <source>Backup plan</source>
        <translation>备份计划</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>周五</translation>
    </message>
    <message>
        <source>From</source>
        <translation>从</translation>
    </message>
    <message>
        <source>Backup mode</source>
        <translation>备份模式</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>正在加载...</translation>
    </message>
    <message>
        <source>Back up the folders of this computer to your NAS, with every version kept.</source>
        <translation>将这台计算机的文件夹备份到您的 NAS，并保留每个版本。</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>周六</translation>
    </message>
    <message>
        <source>Synchronization folder is unmounted.</source>
        <translation>同步文件夹未装载。</translation>
    </message>
    <message>
        <source>You have read only access to this shared folder. This means you will be able to receive the latest files on Larkspan Server, but the modifications you make will not be uploaded.</source>
        <translation>您对此共享文件夹只有只读权限。这意味着您可以接收 Larkspan Server 上的最新文件，但您所做的修改不会上传。</translation>
    </message>
    <message>
        <source>Backup days</source>
        <translation>备份日</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>已完成</translation>
    </message>
    <message>
        <source>Hide removed files</source>
        <translation>隐藏已删除的文件</translation>
    </message>
    <message>
        <source>Start a backup now?</source>
        <translation>立即开始备份？</translation>
    </message>
    <message>
        <source>Unlinking will reset all your backup settings. Are you sure you want to continue?</source>
        <translation>解除链接将重置您的所有备份设置。确定要继续吗？</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>星期一</translation>
    </message>
    <message>
        <source>Backup rules</source>
        <translation>备份规则</translation>
    </message>
    <message>
        <source>One-time password incorrect.</source>
        <translation>一次性密码不正确。</translation>
    </message>
    <message>
        <source>Next %1 pages</source>
        <translation>下 %1 页</translation>
    </message>
    <message>
        <source>Backup destination is read-only.</source>
        <translation>备份目标为只读。</translation>
    </message>
    <message>
        <source>Manual proxy settings</source>
        <translation>手动代理设置</translation>
    </message>
    <message>
        <source>Scheduled backup</source>
        <translation>计划备份</translation>
    </message>
    <message>
        <source>September</source>
        <translation>9月</translation>
    </message>
    <message>
        <source>An error occurred (error code: %1). Please contact Quillmar Online Support for help.</source>
        <translation>发生错误（错误代码：%1）。请联系 Quillmar 在线支持获取帮助。</translation>
    </message>
    <message>
        <source>Next backup:</source>
        <translation>下次备份：</translation>
    </message>
    <message>
        <source>Please choose at least one day.</source>
        <translation>请至少选择一天。</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>周一</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>日期和时间</translation>
    </message>
    <message>
        <source>Server user home service is disabled</source>
        <translation>服务器的用户主目录服务已禁用</translation>
    </message>
    <message>
        <source>Status abnormal</source>
        <translation>状态异常</translation>
    </message>
    <message>
        <source>Failed to connect to the Fernlink server. Please check your network settings.</source>
        <translation>无法连接到 Fernlink 服务器。请检查网络设置。</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>搜索</translation>
    </message>
    <message>
        <source>Invalid Fernlink ID, or Larkspan has not been enabled in Fernlink settings.</source>
        <translation>Fernlink ID 无效，或未在 Fernlink 设置中启用 Larkspan。</translation>
    </message>
    <message>
        <source>Manual backup</source>
        <translation>手动备份</translation>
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
        <translation>正在完成自动设置...</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>The account differs from the one of the existing tasks.</source>
        <translation>此帐户与现有任务的帐户不同。</translation>
    </message>
    <message>
        <source>Backup cancelled</source>
        <translation>备份已取消</translation>
    </message>
    <message>
        <source>November</source>
        <translation>11月</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>路径</translation>
    </message>
    <message>
        <source>Backing up...</source>
        <translation>正在备份...</translation>
    </message>
    <message>
        <source>Testing connection...</source>
        <translation>正在测试连接...</translation>
    </message>
    <message>
        <source>Run a backup that was missed while the computer was off.</source>
        <translation>运行计算机关机期间错过的备份。</translation>
    </message>
    <message>
        <source>No shared folder available for backup.</source>
        <translation>没有可用于备份的共享文件夹。</translation>
    </message>
    <message>
        <source>The folders you choose are backed up to your NAS.</source>
        <translation>您选择的文件夹将备份到您的 NAS。</translation>
    </message>
    <message>
        <source>Run every</source>
        <translation>运行间隔</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>筛选</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Initialization failed.</source>
        <translation>初始化失败。</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>Unlink</source>
        <translation>解除链接</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>昨天</translation>
    </message>
    <message>
        <source>Use a black and white tray icon</source>
        <translation>使用黑白通知区域图标</translation>
    </message>
    <message>
        <source>Copyright %1 Larkspan Backup developers. All rights reserved.</source>
        <translation>版权所有 %1 Larkspan Backup 开发者。保留所有权利。</translation>
    </message>
    <message>
        <source>Computer name</source>
        <translation>计算机名称</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>正在连接</translation>
    </message>
    <message>
        <source>Larkspan Backup is initializing...</source>
        <translation>Larkspan Backup 正在初始化...</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>继续</translation>
    </message>
    <message>
        <source>Stop the backup?</source>
        <translation>停止备份？</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>正在下载</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>继续</translation>
    </message>
    <message>
        <source>To</source>
        <translation>至</translation>
    </message>
    <message>
        <source>User name should not be empty.</source>
        <translation>用户名不能为空。</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>%1 upgrade failed (error code: %2).</source>
        <translation>%1 升级失败（错误代码：%2）。</translation>
    </message>
    <message>
        <source>Enter your one-time password</source>
        <translation>输入您的一次性密码</translation>
    </message>
    <message>
        <source>Failed to load information. Please try again.</source>
        <translation>无法加载信息。请重试。</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>分钟</translation>
    </message>
    <message>
        <source>Back up now</source>
        <translation>立即备份</translation>
    </message>
    <message>
        <source>hour(s)</source>
        <translation>小时</translation>
    </message>
    <message>
        <source>Please restart %1 to apply the new language settings.</source>
        <translation>请重新启动 %1 以应用新的语言设置。</translation>
    </message>
    <message>
        <source>Weekend</source>
        <translation>周末</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>首页</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>高级</translation>
    </message>
    <message>
        <source>An unknown issue has occurred, please restart Larkspan Backup.</source>
        <translation>发生未知问题，请重新启动 Larkspan Backup。</translation>
    </message>
    <message>
        <source>Shut down after the backup</source>
        <translation>备份完成后关机</translation>
    </message>
    <message>
        <source>Start Larkspan Backup when I log in</source>
        <translation>登录时启动 Larkspan Backup</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>信息</translation>
    </message>
    <message>
        <source>Start now</source>
        <translation>立即开始</translation>
    </message>
    <message>
        <source>Maximum retries reached.</source>
        <translation>已达到最大重试次数。</translation>
    </message>
    <message>
        <source>Proxy server IP/port should not be empty.</source>
        <translation>代理服务器 IP/端口不能为空。</translation>
    </message>
    <message>
        <source>Files that match these rules are not backed up.</source>
        <translation>符合这些规则的文件不会备份。</translation>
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
        <translation>选择</translation>
    </message>
    <message>
        <source>Access from your current IP address is denied.</source>
        <translation>已拒绝来自您当前 IP 地址的访问。</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>上一步</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>重置</translation>
    </message>
    <message>
        <source>Back up from a folder you can only read</source>
        <translation>从只读文件夹备份</translation>
    </message>
    <message>
        <source>The SSL certificate of the Brackenhold is not trusted. This may mean that it is a self-signed certificate, or someone may be trying to intercept your connection.</source>
        <translation>Brackenhold 的 SSL 证书不受信任。这可能表示它是自签名证书，也可能有人正试图拦截您的连接。</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>Server shared folder is unmounted</source>
        <translation>服务器共享文件夹未装载</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>任意</translation>
    </message>
    <message>
        <source>Processing %1 file(s)...</source>
        <translation>正在处理 %1 个文件...</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>还原</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>正在搜索...</translation>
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
        <translation>运行错过的备份</translation>
    </message>
    <message>
        <source>Local folder missing.</source>
        <translation>本地文件夹丢失。</translation>
    </message>
    <message>
        <source>Search for Quillmar NAS in LAN.</source>
        <translation>在局域网 (LAN) 中搜索 Quillmar NAS。</translation>
    </message>
    <message>
        <source>File path</source>
        <translation>文件路径</translation>
    </message>
    <message>
        <source>Shutting down needs administrator privileges.</source>
        <translation>关机需要管理员权限。</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>小时</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>上个月</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>地址</translation>
    </message>
    <message>
        <source>User quota limit reached.</source>
        <translation>已达到用户配额上限。</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>摘要</translation>
    </message>
    <message>
        <source>Backup data to:</source>
        <translation>数据备份到：</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>操作</translation>
    </message>
    <message>
        <source>One-time password required.</source>
        <translation>需要一次性密码。</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>已锁定</translation>
    </message>
    <message>
        <source>Remote folder is disabled or is non-existent</source>
        <translation>远程文件夹已禁用或不存在</translation>
    </message>
    <message>
        <source>Authentication error. Remote folder list could not be accessed.</source>
        <translation>身份验证错误。无法访问远程文件夹列表。</translation>
    </message>
    <message>
        <source>July</source>
        <translation>7月</translation>
    </message>
    <message>
        <source>Less than</source>
        <translation>小于</translation>
    </message>
    <message>
        <source>Double-click to edit</source>
        <translation>双击进行编辑</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>正在更新...</translation>
    </message>
    <message>
        <source>Server mismatched. Please correct your server address, or unlink and start a new connection.</source>
        <translation>服务器不匹配。请更正服务器地址，或解除链接后新建连接。</translation>
    </message>
    <message>
        <source>October</source>
        <translation>10月</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>下个月</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>现在</translation>
    </message>
    <message>
        <source>About Larkspan Backup</source>
        <translation>关于 Larkspan Backup</translation>
    </message>
    <message>
        <source>Account does not have write privileges.</source>
        <translation>帐户没有写入权限。</translation>
    </message>
    <message>
        <source>Clean up</source>
        <translation>清理</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>周日</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>末页</translation>
    </message>
    <message>
        <source>Backup done</source>
        <translation>备份完成</translation>
    </message>
    <message>
        <source>Choose a backup mode</source>
        <translation>选择备份模式</translation>
    </message>
    <message>
        <source>Show a desktop notification when a backup ends</source>
        <translation>备份结束时显示桌面通知</translation>
    </message>
    <message>
        <source>Read only</source>
        <translation>只读</translation>
    </message>
    <message>
        <source>Dialog box</source>
        <translation>对话框</translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation>备份目标</translation>
    </message>
    <message>
        <source>Select backup source:</source>
        <translation>选择备份源：</translation>
    </message>
    <message>
        <source>Not yet selected</source>
        <translation>尚未选择</translation>
    </message>
    <message>
        <source>%1 changes</source>
        <translation>%1 项更改</translation>
    </message>
    <message>
        <source>Created date</source>
        <translation>创建日期</translation>
    </message>
    <message>
        <source>Modified Date</source>
        <translation>修改日期</translation>
    </message>
    <message>
        <source>Before you proceed, please make sure you have installed Larkspan Server in Parcel Hall on your Quillmar NAS.</source>
        <translation>继续之前，请确认您已在 Quillmar NAS 的 Parcel Hall 中安装了 Larkspan Server。</translation>
    </message>
    <message>
        <source>%1 item</source>
        <translation>%1 个项目</translation>
    </message>
    <message>
        <source>%1 files restored</source>
        <translation>已还原 %1 个文件</translation>
    </message>
    <message>
        <source>%1 file restored</source>
        <translation>已还原 %1 个文件</translation>
    </message>
    <message>
        <source>%1 local files kept under conflict names</source>
        <translation>%1 个本地文件已保留为冲突副本</translation>
    </message>
    <message>
        <source>%1 local file kept under a conflict name</source>
        <translation>%1 个本地文件已保留为冲突副本</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>打开文件夹</translation>
    </message>
    <message>
        <source>No permission to write to this folder.</source>
        <translation>没有写入此文件夹的权限。</translation>
    </message>
    <message>
        <source>%1 files already up to date</source>
        <translation>%1 个文件已是最新</translation>
    </message>
    <message>
        <source>%1 file already up to date</source>
        <translation>%1 个文件已是最新</translation>
    </message>
    <message>
        <source>The server at %1 is not a Quillmar NAS with Larkspan Server. Please check the address and the port.</source>
        <translation>%1 上的服务器不是装有 Larkspan Server 的 Quillmar NAS。请检查地址和端口。</translation>
    </message>
    <message>
        <source>Issued to: %1</source>
        <translation>颁发给：%1</translation>
    </message>
    <message>
        <source>SHA-256 fingerprint: %1</source>
        <translation>SHA-256 指纹：%1</translation>
    </message>
    <message>
        <source>Compare the fingerprint with the one your NAS shows before you continue.</source>
        <translation>继续之前，请将此指纹与您的 NAS 上显示的指纹进行比较。</translation>
    </message>
    <message>
        <source>Files deleted on this computer</source>
        <translation>在此计算机上删除的文件</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
</context>
</TS>
