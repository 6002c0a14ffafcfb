<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>global</name>
    <message>
        <source>Progress</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>June</source>
        <translation>June</translation>
    </message>
    <message>
        <source>Add file name</source>
        <translation>Add file name</translation>
    </message>
    <message>
        <source>Connection failed. Please check your network settings and try again.</source>
        <translation>Connection failed. Please check your network settings and try again.</translation>
    </message>
    <message>
        <source>Weekdays</source>
        <translation>Weekdays</translation>
    </message>
    <message>
        <source>Your user quota limit has been reached.</source>
        <translation>Your user quota limit has been reached.</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>Previous %1 pages</source>
        <translation>Previous %1 pages</translation>
    </message>
    <message>
        <source>Connection to your Quillmar NAS cannot be established in your network environment. Please make sure Fernlink relay service has been enabled on your Quillmar NAS.</source>
        <translation>Connection to your Quillmar NAS cannot be established in your network environment. Please make sure Fernlink relay service has been enabled on your Quillmar NAS.</translation>
    </message>
    <message>
        <source>Files larger than this size are not backed up.</source>
        <translation>Files larger than this size are not backed up.</translation>
    </message>
    <message>
        <source>Please confirm the settings below.</source>
        <translation>Please confirm the settings below.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>Week</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Preparing</translation>
    </message>
    <message>
        <source>The password of this account has expired. Please contact the system administrator.</source>
        <translation>The password of this account has expired. Please contact the system administrator.</translation>
    </message>
    <message>
        <source>The computer will shut down after the backup. Continue?</source>
        <translation>The computer will shut down after the backup. Continue?</translation>
    </message>
    <message>
        <source>A new version of Larkspan Backup is available. Click here to update.</source>
        <translation>A new version of Larkspan Backup is available. Click here to update.</translation>
    </message>
    <message>
        <source>User account information is unavailable.</source>
        <translation>User account information is unavailable.</translation>
    </message>
    <message>
        <source>Choose how your files are backed up.</source>
        <translation>Choose how your files are backed up.</translation>
    </message>
    <message>
        <source>Once a day</source>
        <translation>Once a day</translation>
    </message>
    <message>
        <source>Browse versions</source>
        <translation>Browse versions</translation>
    </message>
    <message>
        <source>Invalid username/password or insufficient user privilege.</source>
        <translation>Invalid username/password or insufficient user privilege.</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Real-time backup</source>
        <translation>Real-time backup</translation>
    </message>
    <message>
        <source>Last week</source>
        <translation>Last week</translation>
    </message>
    <message>
        <source>Last uploaded:</source>
        <translation>Last uploaded:</translation>
    </message>
    <message>
        <source>Show removed files</source>
        <translation>Show removed files</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>System default</translation>
    </message>
    <message>
        <source>Greater than</source>
        <translation>Greater than</translation>
    </message>
    <message>
        <source>Automatic setup failed.</source>
        <translation>Automatic setup failed.</translation>
    </message>
    <message>
        <source>Backup status</source>
        <translation>Backup status</translation>
    </message>
    <message>
        <source>Checking username and password...</source>
        <translation>Checking username and password...</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>No proxy</translation>
    </message>
    <message>
        <source>Your files, backed up as you work</source>
        <translation>Your files, backed up as you work</translation>
    </message>
    <message>
        <source>Proxy server requires authentication</source>
        <translation>Proxy server requires authentication</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>Calendar</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>Local</translation>
    </message>
    <message>
        <source>This directory cannot be synced because one of the subfolders in this directory is being used in an existing sync task. Please select a different folder.</source>
        <translation>This directory cannot be synced because one of the subfolders in this directory is being used in an existing sync task. Please select a different folder.</translation>
    </message>
    <message>
        <source>Failed to create the backup task.</source>
        <translation>Failed to create the backup task.</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>Authentication error. Your user account has been disabled.</source>
        <translation>Authentication error. Your user account has been disabled.</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Upgrade</translation>
    </message>
    <message>
        <source>The target is being used by another backup task, please choose another path or change your computer name.</source>
        <translation>The target is being used by another backup task, please choose another path or change your computer name.</translation>
    </message>
    <message>
        <source>Connect your Quillmar NAS</source>
        <translation>Connect your Quillmar NAS</translation>
    </message>
    <message>
        <source>This folder is invalid. Please choose another folder to sync.</source>
        <translation>This folder is invalid. Please choose another folder to sync.</translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation>%1 items</translation>
    </message>
    <message>
        <source>Server incompatibility. Please align the version of Larkspan Backup and Larkspan Server.</source>
        <translation>Server incompatibility. Please align the version of Larkspan Backup and Larkspan Server.</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Wednesday</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Continue anyway</source>
        <translation>Continue anyway</translation>
    </message>
    <message>
        <source>Failed to update Larkspan database. Please restart or reinstall Larkspan Backup to resume syncing.</source>
        <translation>Failed to update Larkspan database. Please restart or reinstall Larkspan Backup to resume syncing.</translation>
    </message>
    <message>
        <source>Link to your NAS and start backing up your data immediately.</source>
        <translation>Link to your NAS and start backing up your data immediately.</translation>
    </message>
    <message>
        <source>Use system proxy settings</source>
        <translation>Use system proxy settings</translation>
    </message>
    <message>
        <source>Files whose names begin with a point</source>
        <translation>Files whose names begin with a point</translation>
    </message>
    <message>
        <source>0 means no limit</source>
        <translation>0 means no limit</translation>
    </message>
    <message>
        <source>Every day</source>
        <translation>Every day</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>Last month</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>Temporary files</source>
        <translation>Temporary files</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>August</source>
        <translation>August</translation>
    </message>
    <message>
        <source>Do you wish to switch to Fernlink? Even when on the go, your data to be protected as long as you&apos;re online.</source>
        <translation>Do you wish to switch to Fernlink? Even when on the go, your data to be protected as long as you&apos;re online.</translation>
    </message>
    <message>
        <source>Taking snapshot…</source>
        <translation>Taking snapshot…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Date range</source>
        <translation>Date range</translation>
    </message>
    <message>
        <source>Main app</source>
        <translation>Main app</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Folders</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>This shared folder is already in sync with your computer.</source>
        <translation>This shared folder is already in sync with your computer.</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Username</translation>
    </message>
    <message>
        <source>Enable SSL data transmission encryption</source>
        <translation>Enable SSL data transmission encryption</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>Day</translation>
    </message>
    <message>
        <source>Keep files on the server when they are deleted locally</source>
        <translation>Keep files on the server when they are deleted locally</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>Remote</translation>
    </message>
    <message>
        <source>Version Explorer</source>
        <translation>Version Explorer</translation>
    </message>
    <message>
        <source>Set when the backup runs.</source>
        <translation>Set when the backup runs.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>One-time password required. Please log in to BHM to configure your one-time password.</source>
        <translation>One-time password required. Please log in to BHM to configure your one-time password.</translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation>Keyword</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Not now</translation>
    </message>
    <message>
        <source>Excluded paths</source>
        <translation>Excluded paths</translation>
    </message>
    <message>
        <source>You do not have read-write privilege to the following folders:</source>
        <translation>You do not have read-write privilege to the following folders:</translation>
    </message>
    <message>
        <source>Failed to update the backup plan.</source>
        <translation>Failed to update the backup plan.</translation>
    </message>
    <message>
        <source>Backup times</source>
        <translation>Backup times</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>Your user account has been disabled or has insufficient user privileges.</source>
        <translation>Your user account has been disabled or has insufficient user privileges.</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Month</translation>
    </message>
    <message>
        <source>Equal to</source>
        <translation>Equal to</translation>
    </message>
    <message>
        <source>Larkspan Backup is ready.</source>
        <translation>Larkspan Backup is ready.</translation>
    </message>
    <message>
        <source>Failed to back up the following paths:</source>
        <translation>Failed to back up the following paths:</translation>
    </message>
    <message>
        <source>Larkspan Backup</source>
        <translation>Larkspan Backup</translation>
    </message>
    <message>
        <source>The SSL certificate has been changed. This may mean that the Brackenhold&apos;s certificate has been changed, or someone may be trying to intercept your connection.</source>
        <translation>The SSL certificate has been changed. This may mean that the Brackenhold&apos;s certificate has been changed, or someone may be trying to intercept your connection.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>Tue</translation>
    </message>
    <message>
        <source>Database error occurs, please try again.</source>
        <translation>Database error occurs, please try again.</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>Thu</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Untrusted SSL certificate</source>
        <translation>Untrusted SSL certificate</translation>
    </message>
    <message>
        <source>January</source>
        <translation>January</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>Wed</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Tuesday</translation>
    </message>
    <message>
        <source>Backing up %1</source>
        <translation>Backing up %1</translation>
    </message>
    <message>
        <source>Applying settings.....</source>
        <translation>Applying settings.....</translation>
    </message>
    <message>
        <source>Choose source folders</source>
        <translation>Choose source folders</translation>
    </message>
    <message>
        <source>Add new folder</source>
        <translation>Add new folder</translation>
    </message>
    <message>
        <source>time(s)</source>
        <translation>time(s)</translation>
    </message>
    <message>
        <source>Recent activities</source>
        <translation>Recent activities</translation>
    </message>
    <message>
        <source>Shared folder quota limit reached.</source>
        <translation>Shared folder quota limit reached.</translation>
    </message>
    <message>
        <source>The connection information is incorrect. Please check your IP address, username and password. If you are connecting to a different server or have reinstalled Larkspan Server, please unlink and create a new task.</source>
        <translation>The connection information is incorrect. Please check your IP address, username and password. If you are connecting to a different server or have reinstalled Larkspan Server, please unlink and create a new task.</translation>
    </message>
    <message>
        <source>Please upgrade Larkspan Backup.</source>
        <translation>Please upgrade Larkspan Backup.</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>No data</source>
        <translation>No data</translation>
    </message>
    <message>
        <source>Your user account does not have sync privileges.</source>
        <translation>Your user account does not have sync privileges.</translation>
    </message>
    <message>
        <source>December</source>
        <translation>December</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Choose the folders to back up</source>
        <translation>Choose the folders to back up</translation>
    </message>
    <message>
        <source>First run at</source>
        <translation>First run at</translation>
    </message>
    <message>
        <source>Authentication error</source>
        <translation>Authentication error</translation>
    </message>
    <message>
        <source>Account does not have privileges.</source>
        <translation>Account does not have privileges.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Unlinking...</source>
        <translation>Unlinking...</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Saturday</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>Sync folder on the server has been re-enabled. Please remove this task and create a new one.</source>
        <translation>Sync folder on the server has been re-enabled. Please remove this task and create a new one.</translation>
    </message>
    <message>
        <source>Please upgrade your Larkspan Server package.</source>
        <translation>Please upgrade your Larkspan Server package.</translation>
    </message>
    <message>
        <source>Invalid port number.</source>
        <translation>Invalid port number.</translation>
    </message>
    <message>
        <source>Automatic setup key configured</source>
        <translation>Automatic setup key configured</translation>
    </message>
    <message>
        <source>May</source>
        <translation>May</translation>
    </message>
    <message>
        <source>You do not have the write privilege to this folder. Please select a different folder.</source>
        <translation>You do not have the write privilege to this folder. Please select a different folder.</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>This folder does not exist.</translation>
    </message>
    <message>
        <source>Maximum file size</source>
        <translation>Maximum file size</translation>
    </message>
    <message>
        <source>March</source>
        <translation>March</translation>
    </message>
    <message>
        <source>Available storage for Larkspan Server on NAS under 2GB, please remove the files on your NAS and restart Larkspan services.</source>
        <translation>Available storage for Larkspan Server on NAS under 2GB, please remove the files on your NAS and restart Larkspan services.</translation>
    </message>
    <message>
        <source>Failed to back up %1 due to insufficient privileges or disk space.</source>
        <translation>Failed to back up %1 due to insufficient privileges or disk space.</translation>
    </message>
    <message>
        <source>SSL certificate has been changed.</source>
        <translation>SSL certificate has been changed.</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Domain name or Fernlink ID</source>
        <translation>Domain name or Fernlink ID</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Friday</translation>
    </message>
    <message>
        <source>Out of space</source>
        <translation>Out of space</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>Customize</translation>
    </message>
    <message>
        <source>Backup completed.</source>
        <translation>Backup completed.</translation>
    </message>
    <message>
        <source>February</source>
        <translation>February</translation>
    </message>
    <message>
        <source>Last backup:</source>
        <translation>Last backup:</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>Uploading...</translation>
    </message>
    <message>
        <source>Backup plan</source>
        <translation>Backup plan</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>Fri</translation>
    </message>
    <message>
        <source>From</source>
        <translation>From</translation>
    </message>
    <message>
        <source>Backup mode</source>
        <translation>Backup mode</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Loading...</translation>
    </message>
    <message>
        <source>Back up the folders of this computer to your NAS, with every version kept.</source>
        <translation>Back up the folders of this computer to your NAS, with every version kept.</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>Sat</translation>
    </message>
    <message>
        <source>Synchronization folder is unmounted.</source>
        <translation>Synchronization folder is unmounted.</translation>
    </message>
    <message>
        <source>You have read only access to this shared folder. This means you will be able to receive the latest files on Larkspan Server, but the modifications you make will not be uploaded.</source>
        <translation>You have read only access to this shared folder. This means you will be able to receive the latest files on Larkspan Server, but the modifications you make will not be uploaded.</translation>
    </message>
    <message>
        <source>Backup days</source>
        <translation>Backup days</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Completed</translation>
    </message>
    <message>
        <source>Hide removed files</source>
        <translation>Hide removed files</translation>
    </message>
    <message>
        <source>Start a backup now?</source>
        <translation>Start a backup now?</translation>
    </message>
    <message>
        <source>Unlinking will reset all your backup settings. Are you sure you want to continue?</source>
        <translation>Unlinking will reset all your backup settings. Are you sure you want to continue?</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>Monday</translation>
    </message>
    <message>
        <source>Backup rules</source>
        <translation>Backup rules</translation>
    </message>
    <message>
        <source>One-time password incorrect.</source>
        <translation>One-time password incorrect.</translation>
    </message>
    <message>
        <source>Next %1 pages</source>
        <translation>Next %1 pages</translation>
    </message>
    <message>
        <source>Backup destination is read-only.</source>
        <translation>Backup destination is read-only.</translation>
    </message>
    <message>
        <source>Manual proxy settings</source>
        <translation>Manual proxy settings</translation>
    </message>
    <message>
        <source>Scheduled backup</source>
        <translation>Scheduled backup</translation>
    </message>
    <message>
        <source>September</source>
        <translation>September</translation>
    </message>
    <message>
        <source>An error occurred (error code: %1). Please contact Quillmar Online Support for help.</source>
        <translation>An error occurred (error code: %1). Please contact Quillmar Online Support for help.</translation>
    </message>
    <message>
        <source>Next backup:</source>
        <translation>Next backup:</translation>
    </message>
    <message>
        <source>Please choose at least one day.</source>
        <translation>Please choose at least one day.</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>Mon</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>Date and time</translation>
    </message>
    <message>
        <source>Server user home service is disabled</source>
        <translation>Server user home service is disabled</translation>
    </message>
    <message>
        <source>Status abnormal</source>
        <translation>Status abnormal</translation>
    </message>
    <message>
        <source>Failed to connect to the Fernlink server. Please check your network settings.</source>
        <translation>Failed to connect to the Fernlink server. Please check your network settings.</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Invalid Fernlink ID, or Larkspan has not been enabled in Fernlink settings.</source>
        <translation>Invalid Fernlink ID, or Larkspan has not been enabled in Fernlink settings.</translation>
    </message>
    <message>
        <source>Manual backup</source>
        <translation>Manual backup</translation>
    </message>
    <message>
        <source>April</source>
        <translation>April</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Finishing the automatic setup...</source>
        <translation>Finishing the automatic setup...</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>The account differs from the one of the existing tasks.</source>
        <translation>The account differs from the one of the existing tasks.</translation>
    </message>
    <message>
        <source>Backup cancelled</source>
        <translation>Backup cancelled</translation>
    </message>
    <message>
        <source>November</source>
        <translation>November</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>Backing up...</source>
        <translation>Backing up...</translation>
    </message>
    <message>
        <source>Testing connection...</source>
        <translation>Testing connection...</translation>
    </message>
    <message>
        <source>Run a backup that was missed while the computer was off.</source>
        <translation>Run a backup that was missed while the computer was off.</translation>
    </message>
    <message>
        <source>No shared folder available for backup.</source>
        <translation>No shared folder available for backup.</translation>
    </message>
    <message>
        <source>The folders you choose are backed up to your NAS.</source>
        <translation>The folders you choose are backed up to your NAS.</translation>
    </message>
    <message>
        <source>Run every</source>
        <translation>Run every</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Initialization failed.</source>
        <translation>Initialization failed.</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Unlink</source>
        <translation>Unlink</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Yesterday</translation>
    </message>
    <message>
        <source>Use a black and white tray icon</source>
        <translation>Use a black and white tray icon</translation>
    </message>
    <message>
        <source>Copyright %1 Larkspan Backup developers. All rights reserved.</source>
        <translation>Copyright %1 Larkspan Backup developers. All rights reserved.</translation>
    </message>
    <message>
        <source>Computer name</source>
        <translation>Computer name</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Connecting</translation>
    </message>
    <message>
        <source>Larkspan Backup is initializing...</source>
        <translation>Larkspan Backup is initializing...</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>Stop the backup?</source>
        <translation>Stop the backup?</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Downloading</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>To</source>
        <translation>To</translation>
    </message>
    <message>
        <source>User name should not be empty.</source>
        <translation>User name should not be empty.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>%1 upgrade failed (error code: %2).</source>
        <translation>%1 upgrade failed (error code: %2).</translation>
    </message>
    <message>
        <source>Enter your one-time password</source>
        <translation>Enter your one-time password</translation>
    </message>
    <message>
        <source>Failed to load information. Please try again.</source>
        <translation>Failed to load information. Please try again.</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>Minute</translation>
    </message>
    <message>
        <source>Back up now</source>
        <translation>Back up now</translation>
    </message>
    <message>
        <source>hour(s)</source>
        <translation>hour(s)</translation>
    </message>
    <message>
        <source>Please restart %1 to apply the new language settings.</source>
        <translation>Please restart %1 to apply the new language settings.</translation>
    </message>
    <message>
        <source>Weekend</source>
        <translation>Weekend</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>First page</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <source>An unknown issue has occurred, please restart Larkspan Backup.</source>
        <translation>An unknown issue has occurred, please restart Larkspan Backup.</translation>
    </message>
    <message>
        <source>Shut down after the backup</source>
        <translation>Shut down after the backup</translation>
    </message>
    <message>
        <source>Start Larkspan Backup when I log in</source>
        <translation>Start Larkspan Backup when I log in</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Start now</source>
        <translation>Start now</translation>
    </message>
    <message>
        <source>Maximum retries reached.</source>
        <translation>Maximum retries reached.</translation>
    </message>
    <message>
        <source>Proxy server IP/port should not be empty.</source>
        <translation>Proxy server IP/port should not be empty.</translation>
    </message>
    <message>
        <source>Files that match these rules are not backed up.</source>
        <translation>Files that match these rules are not backed up.</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>SSL warning</source>
        <translation>SSL warning</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>Access from your current IP address is denied.</source>
        <translation>Access from your current IP address is denied.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Back up from a folder you can only read</source>
        <translation>Back up from a folder you can only read</translation>
    </message>
    <message>
        <source>The SSL certificate of the Brackenhold is not trusted. This may mean that it is a self-signed certificate, or someone may be trying to intercept your connection.</source>
        <translation>The SSL certificate of the Brackenhold is not trusted. This may mean that it is a self-signed certificate, or someone may be trying to intercept your connection.</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Server shared folder is unmounted</source>
        <translation>Server shared folder is unmounted</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>Any</translation>
    </message>
    <message>
        <source>Processing %1 file(s)...</source>
        <translation>Processing %1 file(s)...</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Searching...</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Thursday</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>Sunday</translation>
    </message>
    <message>
        <source>Run missed backups</source>
        <translation>Run missed backups</translation>
    </message>
    <message>
        <source>Local folder missing.</source>
        <translation>Local folder missing.</translation>
    </message>
    <message>
        <source>Search for Quillmar NAS in LAN.</source>
        <translation>Search for Quillmar NAS in LAN.</translation>
    </message>
    <message>
        <source>File path</source>
        <translation>File path</translation>
    </message>
    <message>
        <source>Shutting down needs administrator privileges.</source>
        <translation>Shutting down needs administrator privileges.</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>Hour</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>Previous month</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>User quota limit reached.</source>
        <translation>User quota limit reached.</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Summary</translation>
    </message>
    <message>
        <source>Backup data to:</source>
        <translation>Backup data to:</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>Operation</translation>
    </message>
    <message>
        <source>One-time password required.</source>
        <translation>One-time password required.</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Locked</translation>
    </message>
    <message>
        <source>Remote folder is disabled or is non-existent</source>
        <translation>Remote folder is disabled or is non-existent</translation>
    </message>
    <message>
        <source>Authentication error. Remote folder list could not be accessed.</source>
        <translation>Authentication error. Remote folder list could not be accessed.</translation>
    </message>
    <message>
        <source>July</source>
        <translation>July</translation>
    </message>
    <message>
        <source>Less than</source>
        <translation>Less than</translation>
    </message>
    <message>
        <source>Double-click to edit</source>
        <translation>Double-click to edit</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Updating...</translation>
    </message>
    <message>
        <source>Server mismatched. Please correct your server address, or unlink and start a new connection.</source>
        <translation>Server mismatched. Please correct your server address, or unlink and start a new connection.</translation>
    </message>
    <message>
        <source>October</source>
        <translation>October</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>Next month</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>Now</translation>
    </message>
    <message>
        <source>About Larkspan Backup</source>
        <translation>About Larkspan Backup</translation>
    </message>
    <message>
        <source>Account does not have write privileges.</source>
        <translation>Account does not have write privileges.</translation>
    </message>
    <message>
        <source>Clean up</source>
        <translation>Clean up</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>Sun</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>Last page</translation>
    </message>
    <message>
        <source>Backup done</source>
        <translation>Backup done</translation>
    </message>
    <message>
        <source>Choose a backup mode</source>
        <translation>Choose a backup mode</translation>
    </message>
    <message>
        <source>Show a desktop notification when a backup ends</source>
        <translation>Show a desktop notification when a backup ends</translation>
    </message>
    <message>
        <source>Read only</source>
        <translation>Read only</translation>
    </message>
    <message>
        <source>Dialog box</source>
        <translation>Dialog box</translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation>Backup destination</translation>
    </message>
    <message>
        <source>Select backup source:</source>
        <translation>Select backup source:</translation>
    </message>
    <message>
        <source>Not yet selected</source>
        <translation>Not yet selected</translation>
    </message>
    <message>
        <source>%1 changes</source>
        <translation>%1 changes</translation>
    </message>
    <message>
        <source>Created date</source>
        <translation>Created date</translation>
    </message>
    <message>
        <source>Modified Date</source>
        <translation>Modified Date</translation>
    </message>
    <message>
        <source>Before you proceed, please make sure you have installed Larkspan Server in Parcel Hall on your Quillmar NAS.</source>
        <translation>Before you proceed, please make sure you have installed Larkspan Server in Parcel Hall on your Quillmar NAS.</translation>
    </message>
    <message>
        <source>%1 item</source>
        <translation>%1 item</translation>
    </message>
    <message>
        <source>%1 files restored</source>
        <translation>%1 files restored</translation>
    </message>
    <message>
        <source>%1 file restored</source>
        <translation>%1 file restored</translation>
    </message>
    <message>
        <source>%1 local files kept under conflict names</source>
        <translation>%1 local files kept under conflict names</translation>
    </message>
    <message>
        <source>%1 local file kept under a conflict name</source>
        <translation>%1 local file kept under a conflict name</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Open folder</translation>
    </message>
    <message>
        <source>No permission to write to this folder.</source>
        <translation>No permission to write to this folder.</translation>
    </message>
    <message>
        <source>%1 files already up to date</source>
        <translation>%1 files already up to date</translation>
    </message>
    <message>
        <source>%1 file already up to date</source>
        <translation>%1 file already up to date</translation>
    </message>
    <message>
        <source>The server at %1 is not a Quillmar NAS with Larkspan Server. Please check the address and the port.</source>
        <translation>The server at %1 is not a Quillmar NAS with Larkspan Server. Please check the address and the port.</translation>
    </message>
    <message>
        <source>Issued to: %1</source>
        <translation>Issued to: %1</translation>
    </message>
    <message>
        <source>SHA-256 fingerprint: %1</source>
        <translation>SHA-256 fingerprint: %1</translation>
    </message>
    <message>
        <source>Compare the fingerprint with the one your NAS shows before you continue.</source>
        <translation>Compare the fingerprint with the one your NAS shows before you continue.</translation>
    </message>
    <message>
        <source>Files deleted on this computer</source>
        <translation>Files deleted on this computer</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
</context>
</TS>
