<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sv_SE">
<context>
    <name>global</name>
    <message>
        <source>Progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>June</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add file name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection failed. Please check your network settings and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Weekdays</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your user quota limit has been reached.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous %1 pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection to your Quillmar NAS cannot be established in your network environment. Please make sure Fernlink relay service has been enabled on your Quillmar NAS.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files larger than this size are not backed up.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please confirm the settings below.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Week</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password of this account has expired. Please contact the system administrator.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The computer will shut down after the backup. Continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A new version of Larkspan Backup is available. Click here to update.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User account information is unavailable.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose how your files are backed up.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Once a day</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse versions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid username/password or insufficient user privilege.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Real-time backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last week</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last uploaded:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show removed files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Greater than</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatic setup failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking username and password...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your files, backed up as you work</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Proxy server requires authentication</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Local</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This directory cannot be synced because one of the subfolders in this directory is being used in an existing sync task. Please select a different folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to create the backup task.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Authentication error. Your user account has been disabled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The target is being used by another backup task, please choose another path or change your computer name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect your Quillmar NAS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This folder is invalid. Please choose another folder to sync.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server incompatibility. Please align the version of Larkspan Backup and Larkspan Server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continue anyway</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to update Larkspan database. Please restart or reinstall Larkspan Backup to resume syncing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Link to your NAS and start backing up your data immediately.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use system proxy settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files whose names begin with a point</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>0 means no limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every day</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last month</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Temporary files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Avbryt</translation>
    </message>
    <message>
        <source>August</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you wish to switch to Fernlink? Even when on the go, your data to be protected as long as you&apos;re online.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Taking snapshot…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Avsluta</translation>
    </message>
    <message>
        <source>Date range</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Main app</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This shared folder is already in sync with your computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Username</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable SSL data transmission encryption</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Day</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep files on the server when they are deleted locally</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remote</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version Explorer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set when the backup runs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>One-time password required. Please log in to BHM to configure your one-time password.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Excluded paths</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You do not have read-write privilege to the following folders:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to update the backup plan.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup times</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your user account has been disabled or has insufficient user privileges.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Month</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Equal to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Larkspan Backup is ready.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to back up the following paths:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Larkspan Backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The SSL certificate has been changed. This may mean that the Brackenhold&apos;s certificate has been changed, or someone may be trying to intercept your connection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Database error occurs, please try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Inställningar</translation>
    </message>
    <message>
        <source>Untrusted SSL certificate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>January</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backing up %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Applying settings.....</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose source folders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add new folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>time(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recent activities</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shared folder quota limit reached.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The connection information is incorrect. Please check your IP address, username and password. If you are connecting to a different server or have reinstalled Larkspan Server, please unlink and create a new task.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please upgrade Larkspan Backup.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your user account does not have sync privileges.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>December</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose the folders to back up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>First run at</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Authentication error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Account does not have privileges.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unlinking...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sync folder on the server has been re-enabled. Please remove this task and create a new one.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please upgrade your Larkspan Server package.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid port number.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatic setup key configured</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>May</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You do not have the write privilege to this folder. Please select a different folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximum file size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>March</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Available storage for Larkspan Server on NAS under 2GB, please remove the files on your NAS and restart Larkspan services.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to back up %1 due to insufficient privileges or disk space.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SSL certificate has been changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Domain name or Fernlink ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Friday</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Out of space</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Customize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup completed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>February</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last backup:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup plan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fri</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back up the folders of this computer to your NAS, with every version kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Synchronization folder is unmounted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You have read only access to this shared folder. This means you will be able to receive the latest files on Larkspan Server, but the modifications you make will not be uploaded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup days</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Completed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide removed files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start a backup now?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unlinking will reset all your backup settings. Are you sure you want to continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Monday</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup rules</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>One-time password incorrect.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next %1 pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup destination is read-only.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual proxy settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scheduled backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>September</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An error occurred (error code: %1). Please contact Quillmar Online Support for help.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next backup:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please choose at least one day.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server user home service is disabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status abnormal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to connect to the Fernlink server. Please check your network settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid Fernlink ID, or Larkspan has not been enabled in Fernlink settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>April</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finishing the automatic setup...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The account differs from the one of the existing tasks.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>November</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backing up...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Testing connection...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run a backup that was missed while the computer was off.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No shared folder available for backup.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folders you choose are backed up to your NAS.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run every</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Initialization failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hjälp</translation>
    </message>
    <message>
        <source>Unlink</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use a black and white tray icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copyright %1 Larkspan Backup developers. All rights reserved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Computer name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Larkspan Backup is initializing...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop the backup?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User name should not be empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 upgrade failed (error code: %2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter your one-time password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to load information. Please try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back up now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>hour(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please restart %1 to apply the new language settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Weekend</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>First page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An unknown issue has occurred, please restart Larkspan Backup.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shut down after the backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start Larkspan Backup when I log in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximum retries reached.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Proxy server IP/port should not be empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files that match these rules are not backed up.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Today</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SSL warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Access from your current IP address is denied.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back up from a folder you can only read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The SSL certificate of the Brackenhold is not trusted. This may mean that it is a self-signed certificate, or someone may be trying to intercept your connection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server shared folder is unmounted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Any</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Processing %1 file(s)...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run missed backups</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Local folder missing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search for Quillmar NAS in LAN.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shutting down needs administrator privileges.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User quota limit reached.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Summary</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup data to:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>One-time password required.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Locked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remote folder is disabled or is non-existent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Authentication error. Remote folder list could not be accessed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>July</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Less than</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Double-click to edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server mismatched. Please correct your server address, or unlink and start a new connection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>October</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next month</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About Larkspan Backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Account does not have write privileges.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clean up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sun</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a backup mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show a desktop notification when a backup ends</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dialog box</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select backup source:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not yet selected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Created date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modified Date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Before you proceed, please make sure you have installed Larkspan Server in Parcel Hall on your Quillmar NAS.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
