<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>global</name>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>June</source>
        <translation>Juni</translation>
    </message>
    <message>
        <source>Add file name</source>
        <translation>Dateinamen hinzufügen</translation>
    </message>
    <message>
        <source>Connection failed. Please check your network settings and try again.</source>
        <translation>Verbindung fehlgeschlagen. Bitte überprüfen Sie Ihre Netzwerkeinstellungen und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Weekdays</source>
        <translation>Wochentage</translation>
    </message>
    <message>
        <source>Your user quota limit has been reached.</source>
        <translation>Ihr Benutzerkontingent ist erschöpft.</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Wartend</translation>
    </message>
    <message>
        <source>Previous %1 pages</source>
        <translation>Vorherige %1 Seiten</translation>
    </message>
    <message>
        <source>Connection to your Quillmar NAS cannot be established in your network environment. Please make sure Fernlink relay service has been enabled on your Quillmar NAS.</source>
        <translation>In Ihrer Netzwerkumgebung kann keine Verbindung zu Ihrem Quillmar NAS hergestellt werden. Bitte stellen Sie sicher, dass der Fernlink-Relaisdienst auf Ihrem Quillmar NAS aktiviert ist.</translation>
    </message>
    <message>
        <source>Files larger than this size are not backed up.</source>
        <translation>Dateien, die größer sind, werden nicht gesichert.</translation>
    </message>
    <message>
        <source>Please confirm the settings below.</source>
        <translation>Bitte bestätigen Sie die folgenden Einstellungen.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>Woche</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Wird vorbereitet</translation>
    </message>
    <message>
        <source>The password of this account has expired. Please contact the system administrator.</source>
        <translation>Das Kennwort dieses Kontos ist abgelaufen. Bitte wenden Sie sich an den Systemadministrator.</translation>
    </message>
    <message>
        <source>The computer will shut down after the backup. Continue?</source>
        <translation>Der Computer wird nach der Sicherung heruntergefahren. Fortfahren?</translation>
    </message>
    <message>
        <source>A new version of Larkspan Backup is available. Click here to update.</source>
        <translation>Eine neue Version von Larkspan Backup ist verfügbar. Klicken Sie hier, um zu aktualisieren.</translation>
    </message>
    <message>
        <source>User account information is unavailable.</source>
        <translation>Die Informationen zum Benutzerkonto sind nicht verfügbar.</translation>
    </message>
    <message>
        <source>Choose how your files are backed up.</source>
        <translation>Wählen Sie, wie Ihre Dateien gesichert werden.</translation>
    </message>
    <message>
        <source>Once a day</source>
        <translation>Einmal täglich</translation>
    </message>
    <message>
        <source>Browse versions</source>
        <translation>Versionen durchsuchen</translation>
    </message>
    <message>
        <source>Invalid username/password or insufficient user privilege.</source>
        <translation>Ungültiger Benutzername oder ungültiges Kennwort oder unzureichende Benutzerrechte.</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Real-time backup</source>
        <translation>Echtzeitsicherung</translation>
    </message>
    <message>
        <source>Last week</source>
        <translation>Letzte Woche</translation>
    </message>
    <message>
        <source>Last uploaded:</source>
        <translation>Zuletzt hochgeladen:</translation>
    </message>
    <message>
        <source>Show removed files</source>
        <translation>Gelöschte Dateien anzeigen</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Systemstandard</translation>
    </message>
    <message>
        <source>Greater than</source>
        <translation>Größer als</translation>
    </message>
    <message>
        <source>Automatic setup failed.</source>
        <translation>Die automatische Einrichtung ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Backup status</source>
        <translation>Sicherungsstatus</translation>
    </message>
    <message>
        <source>Checking username and password...</source>
        <translation>Benutzername und Kennwort werden überprüft...</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>Kein Proxy</translation>
    </message>
    <message>
        <source>Your files, backed up as you work</source>
        <translation>Ihre Dateien – laufend gesichert</translation>
    </message>
    <message>
        <source>Proxy server requires authentication</source>
        <translation>Proxyserver erfordert Authentifizierung</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>Kalender</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>Lokal</translation>
    </message>
    <message>
        <source>This directory cannot be synced because one of the subfolders in this directory is being used in an existing sync task. Please select a different folder.</source>
        <translation>Dieses Verzeichnis kann nicht synchronisiert werden, weil einer seiner Unterordner bereits in einer bestehenden Synchronisierungsaufgabe verwendet wird. Bitte wählen Sie einen anderen Ordner.</translation>
    </message>
    <message>
        <source>Failed to create the backup task.</source>
        <translation>Die Sicherungsaufgabe konnte nicht erstellt werden.</translation>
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
        <translation>Authentifizierungsfehler. Ihr Benutzerkonto wurde deaktiviert.</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>The target is being used by another backup task, please choose another path or change your computer name.</source>
        <translation>Das Ziel wird bereits von einer anderen Sicherungsaufgabe verwendet. Bitte wählen Sie einen anderen Pfad oder ändern Sie den Namen Ihres Computers.</translation>
    </message>
    <message>
        <source>Connect your Quillmar NAS</source>
        <translation>Quillmar NAS verbinden</translation>
    </message>
    <message>
        <source>This folder is invalid. Please choose another folder to sync.</source>
        <translation>Dieser Ordner ist ungültig. Bitte wählen Sie einen anderen Ordner für die Synchronisierung.</translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation>%1 Elemente</translation>
    </message>
    <message>
        <source>Server incompatibility. Please align the version of Larkspan Backup and Larkspan Server.</source>
        <translation>Server nicht kompatibel. Bitte bringen Sie Larkspan Backup und Larkspan Server auf passende Versionen.</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Mittwoch</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Continue anyway</source>
        <translation>Trotzdem fortfahren</translation>
    </message>
    <message>
        <source>Failed to update Larkspan database. Please restart or reinstall Larkspan Backup to resume syncing.</source>
        <translation>Die Larkspan-Datenbank konnte nicht aktualisiert werden. Bitte starten Sie Larkspan Backup neu oder installieren Sie es erneut, um die Synchronisierung fortzusetzen.</translation>
    </message>
    <message>
        <source>Link to your NAS and start backing up your data immediately.</source>
        <translation>Verbinden Sie sich mit Ihrem NAS und beginnen Sie sofort mit der Sicherung Ihrer Daten.</translation>
    </message>
    <message>
        <source>Use system proxy settings</source>
        <translation>Proxyeinstellungen des Systems verwenden</translation>
    </message>
    <message>
        <source>Files whose names begin with a point</source>
        <translation>Dateien, deren Name mit einem Punkt beginnt</translation>
    </message>
    <message>
        <source>0 means no limit</source>
        <translation>0 bedeutet keine Begrenzung</translation>
    </message>
    <message>
        <source>Every day</source>
        <translation>Täglich</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>Letzter Monat</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Konto</translation>
    </message>
    <message>
        <source>Temporary files</source>
        <translation>Temporäre Dateien</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>August</source>
        <translation>August</translation>
    </message>
    <message>
        <source>Do you wish to switch to Fernlink? Even when on the go, your data to be protected as long as you&apos;re online.</source>
        <translation>Möchten Sie zu Fernlink wechseln? So bleiben Ihre Daten auch unterwegs geschützt, solange Sie online sind.</translation>
    </message>
    <message>
        <source>Taking snapshot…</source>
        <translation>Schnappschuss wird erstellt…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Date range</source>
        <translation>Zeitraum</translation>
    </message>
    <message>
        <source>Main app</source>
        <translation>Hauptfenster</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>This shared folder is already in sync with your computer.</source>
        <translation>Dieser freigegebene Ordner wird bereits mit Ihrem Computer synchronisiert.</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Enable SSL data transmission encryption</source>
        <translation>SSL-Verschlüsselung für die Datenübertragung aktivieren</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>Keep files on the server when they are deleted locally</source>
        <translation>Dateien auf dem Server behalten, wenn sie lokal gelöscht werden</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>Remote</translation>
    </message>
    <message>
        <source>Version Explorer</source>
        <translation>Versions-Explorer</translation>
    </message>
    <message>
        <source>Set when the backup runs.</source>
        <translation>Legen Sie fest, wann die Sicherung ausgeführt wird.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>One-time password required. Please log in to BHM to configure your one-time password.</source>
        <translation>Einmalkennwort erforderlich. Bitte melden Sie sich bei BHM an, um Ihr Einmalkennwort einzurichten.</translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation>Stichwort</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Nicht jetzt</translation>
    </message>
    <message>
        <source>Excluded paths</source>
        <translation>Ausgeschlossene Pfade</translation>
    </message>
    <message>
        <source>You do not have read-write privilege to the following folders:</source>
        <translation>Sie haben keine Lese- und Schreibrechte für die folgenden Ordner:</translation>
    </message>
    <message>
        <source>Failed to update the backup plan.</source>
        <translation>Der Sicherungsplan konnte nicht aktualisiert werden.</translation>
    </message>
    <message>
        <source>Backup times</source>
        <translation>Anzahl der Sicherungen</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Your user account has been disabled or has insufficient user privileges.</source>
        <translation>Ihr Benutzerkonto wurde deaktiviert oder hat unzureichende Benutzerrechte.</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Monat</translation>
    </message>
    <message>
        <source>Equal to</source>
        <translation>Gleich</translation>
    </message>
    <message>
        <source>Larkspan Backup is ready.</source>
        <translation>Larkspan Backup ist bereit.</translation>
    </message>
    <message>
        <source>Failed to back up the following paths:</source>
        <translation>Die folgenden Pfade konnten nicht gesichert werden:</translation>
    </message>
    <message>
        <source>Larkspan Backup</source>
        <translation>Larkspan Backup</translation>
    </message>
    <message>
        <source>The SSL certificate has been changed. This may mean that the Brackenhold&apos;s certificate has been changed, or someone may be trying to intercept your connection.</source>
        <translation>Das SSL-Zertifikat wurde geändert. Möglicherweise wurde das Zertifikat des Brackenhold geändert, oder jemand versucht, Ihre Verbindung abzufangen.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>Di</translation>
    </message>
    <message>
        <source>Database error occurs, please try again.</source>
        <translation>Datenbankfehler. Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>Do</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Untrusted SSL certificate</source>
        <translation>Nicht vertrauenswürdiges SSL-Zertifikat</translation>
    </message>
    <message>
        <source>January</source>
        <translation>Januar</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>Mi</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Dienstag</translation>
    </message>
    <message>
        <source>Backing up %1</source>
        <translation>%1 wird gesichert</translation>
    </message>
    <message>
        <source>Applying settings.....</source>
        <translation>Einstellungen werden übernommen...</translation>
    </message>
    <message>
        <source>Choose source folders</source>
        <translation>Quellordner auswählen</translation>
    </message>
    <message>
        <source>Add new folder</source>
        <translation>Neuen Ordner hinzufügen</translation>
    </message>
    <message>
        <source>time(s)</source>
        <translation>Mal</translation>
    </message>
    <message>
        <source>Recent activities</source>
        <translation>Letzte Aktivitäten</translation>
    </message>
    <message>
        <source>Shared folder quota limit reached.</source>
        <translation>Das Kontingent des freigegebenen Ordners ist erschöpft.</translation>
    </message>
    <message>
        <source>The connection information is incorrect. Please check your IP address, username and password. If you are connecting to a different server or have reinstalled Larkspan Server, please unlink and create a new task.</source>
        <translation>Die Verbindungsdaten sind falsch. Bitte überprüfen Sie IP-Adresse, Benutzername und Kennwort. Wenn Sie sich mit einem anderen Server verbinden oder Larkspan Server neu installiert haben, trennen Sie die Verbindung und erstellen Sie eine neue Aufgabe.</translation>
    </message>
    <message>
        <source>Please upgrade Larkspan Backup.</source>
        <translation>Bitte aktualisieren Sie Larkspan Backup.</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>No data</source>
        <translation>Keine Daten</translation>
    </message>
    <message>
        <source>Your user account does not have sync privileges.</source>
        <translation>Ihr Benutzerkonto hat keine Synchronisierungsrechte.</translation>
    </message>
    <message>
        <source>December</source>
        <translation>Dezember</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Choose the folders to back up</source>
        <translation>Zu sichernde Ordner auswählen</translation>
    </message>
    <message>
        <source>First run at</source>
        <translation>Erste Ausführung um</translation>
    </message>
    <message>
        <source>Authentication error</source>
        <translation>Authentifizierungsfehler</translation>
    </message>
    <message>
        <source>Account does not have privileges.</source>
        <translation>Das Konto hat keine Berechtigung.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Unlinking...</source>
        <translation>Verbindung wird getrennt...</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Samstag</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>Sync folder on the server has been re-enabled. Please remove this task and create a new one.</source>
        <translation>Der Synchronisierungsordner auf dem Server wurde erneut aktiviert. Bitte entfernen Sie diese Aufgabe und erstellen Sie eine neue.</translation>
    </message>
    <message>
        <source>Please upgrade your Larkspan Server package.</source>
        <translation>Bitte aktualisieren Sie Ihr Larkspan Server-Paket.</translation>
    </message>
    <message>
        <source>Invalid port number.</source>
        <translation>Ungültige Portnummer.</translation>
    </message>
    <message>
        <source>Automatic setup key configured</source>
        <translation>Schlüssel für die automatische Einrichtung konfiguriert</translation>
    </message>
    <message>
        <source>May</source>
        <translation>Mai</translation>
    </message>
    <message>
        <source>You do not have the write privilege to this folder. Please select a different folder.</source>
        <translation>Sie haben keine Schreibrechte für diesen Ordner. Bitte wählen Sie einen anderen Ordner.</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>Dieser Ordner existiert nicht.</translation>
    </message>
    <message>
        <source>Maximum file size</source>
        <translation>Maximale Dateigröße</translation>
    </message>
    <message>
        <source>March</source>
        <translation>März</translation>
    </message>
    <message>
        <source>Available storage for Larkspan Server on NAS under 2GB, please remove the files on your NAS and restart Larkspan services.</source>
        <translation>Für Larkspan Server sind auf dem NAS weniger als 2 GB Speicher verfügbar. Bitte entfernen Sie Dateien auf Ihrem NAS und starten Sie die Larkspan-Dienste neu.</translation>
    </message>
    <message>
        <source>Failed to back up %1 due to insufficient privileges or disk space.</source>
        <translation>%1 konnte wegen unzureichender Rechte oder zu wenig Speicherplatz nicht gesichert werden.</translation>
    </message>
    <message>
        <source>SSL certificate has been changed.</source>
        <translation>Das SSL-Zertifikat wurde geändert.</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Domain name or Fernlink ID</source>
        <translation>Domänenname oder Fernlink-ID</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Freitag</translation>
    </message>
    <message>
        <source>Out of space</source>
        <translation>Kein Speicherplatz mehr</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>Anpassen</translation>
    </message>
    <message>
        <source>Backup completed.</source>
        <translation>Sicherung abgeschlossen.</translation>
    </message>
    <message>
        <source>February</source>
        <translation>Februar</translation>
    </message>
    <message>
        <source>Last backup:</source>
        <translation>Letzte Sicherung:</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>Wird hochgeladen...</translation>
    </message>
    <message>
        <source>Backup plan</source>
        <translation>Sicherungsplan</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>Fr</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Von</translation>
    </message>
    <message>
        <source>Backup mode</source>
        <translation>Sicherungsmodus</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Wird geladen...</translation>
    </message>
    <message>
        <source>Back up the folders of this computer to your NAS, with every version kept.</source>
        <translation>Die Ordner dieses Computers mit allen Versionen auf Ihrem NAS sichern.</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>Sa</translation>
    </message>
    <message>
        <source>Synchronization folder is unmounted.</source>
        <translation>Der Synchronisierungsordner ist nicht eingehängt.</translation>
    </message>
    <message>
        <source>You have read only access to this shared folder. This means you will be able to receive the latest files on Larkspan Server, but the modifications you make will not be uploaded.</source>
        <translation>Sie haben nur Lesezugriff auf diesen freigegebenen Ordner. Sie erhalten also die neuesten Dateien von Larkspan Server, Ihre eigenen Änderungen werden jedoch nicht hochgeladen.</translation>
    </message>
    <message>
        <source>Backup days</source>
        <translation>Sicherungstage</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Abgeschlossen</translation>
    </message>
    <message>
        <source>Hide removed files</source>
        <translation>Gelöschte Dateien ausblenden</translation>
    </message>
    <message>
        <source>Start a backup now?</source>
        <translation>Jetzt eine Sicherung starten?</translation>
    </message>
    <message>
        <source>Unlinking will reset all your backup settings. Are you sure you want to continue?</source>
        <translation>Durch das Trennen werden alle Ihre Sicherungseinstellungen zurückgesetzt. Möchten Sie wirklich fortfahren?</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>Montag</translation>
    </message>
    <message>
        <source>Backup rules</source>
        <translation>Sicherungsregeln</translation>
    </message>
    <message>
        <source>One-time password incorrect.</source>
        <translation>Das Einmalkennwort ist falsch.</translation>
    </message>
    <message>
        <source>Next %1 pages</source>
        <translation>Nächste %1 Seiten</translation>
    </message>
    <message>
        <source>Backup destination is read-only.</source>
        <translation>Das Sicherungsziel ist schreibgeschützt.</translation>
    </message>
    <message>
        <source>Manual proxy settings</source>
        <translation>Manuelle Proxyeinstellungen</translation>
    </message>
    <message>
        <source>Scheduled backup</source>
        <translation>Geplante Sicherung</translation>
    </message>
    <message>
        <source>September</source>
        <translation>September</translation>
    </message>
    <message>
        <source>An error occurred (error code: %1). Please contact Quillmar Online Support for help.</source>
        <translation>Ein Fehler ist aufgetreten (Fehlercode: %1). Bitte wenden Sie sich an den Quillmar Online-Support.</translation>
    </message>
    <message>
        <source>Next backup:</source>
        <translation>Nächste Sicherung:</translation>
    </message>
    <message>
        <source>Please choose at least one day.</source>
        <translation>Bitte wählen Sie mindestens einen Tag.</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>Mo</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>Datum und Uhrzeit</translation>
    </message>
    <message>
        <source>Server user home service is disabled</source>
        <translation>Der Dienst für Benutzer-Basisordner ist auf dem Server deaktiviert</translation>
    </message>
    <message>
        <source>Status abnormal</source>
        <translation>Status fehlerhaft</translation>
    </message>
    <message>
        <source>Failed to connect to the Fernlink server. Please check your network settings.</source>
        <translation>Verbindung zum Fernlink-Server fehlgeschlagen. Bitte überprüfen Sie Ihre Netzwerkeinstellungen.</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Invalid Fernlink ID, or Larkspan has not been enabled in Fernlink settings.</source>
        <translation>Ungültige Fernlink-ID, oder Larkspan ist in den Fernlink-Einstellungen nicht aktiviert.</translation>
    </message>
    <message>
        <source>Manual backup</source>
        <translation>Manuelle Sicherung</translation>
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
        <translation>Automatische Einrichtung wird abgeschlossen...</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>The account differs from the one of the existing tasks.</source>
        <translation>Das Konto unterscheidet sich von dem der vorhandenen Aufgaben.</translation>
    </message>
    <message>
        <source>Backup cancelled</source>
        <translation>Sicherung abgebrochen</translation>
    </message>
    <message>
        <source>November</source>
        <translation>November</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Pfad</translation>
    </message>
    <message>
        <source>Backing up...</source>
        <translation>Sicherung läuft...</translation>
    </message>
    <message>
        <source>Testing connection...</source>
        <translation>Verbindung wird getestet...</translation>
    </message>
    <message>
        <source>Run a backup that was missed while the computer was off.</source>
        <translation>Eine Sicherung nachholen, die verpasst wurde, während der Computer ausgeschaltet war.</translation>
    </message>
    <message>
        <source>No shared folder available for backup.</source>
        <translation>Kein freigegebener Ordner für die Sicherung verfügbar.</translation>
    </message>
    <message>
        <source>The folders you choose are backed up to your NAS.</source>
        <translation>Die ausgewählten Ordner werden auf Ihrem NAS gesichert.</translation>
    </message>
    <message>
        <source>Run every</source>
        <translation>Ausführen alle</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Kennwort</translation>
    </message>
    <message>
        <source>Initialization failed.</source>
        <translation>Initialisierung fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Unlink</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Gestern</translation>
    </message>
    <message>
        <source>Use a black and white tray icon</source>
        <translation>Schwarz-weißes Infobereichssymbol verwenden</translation>
    </message>
    <message>
        <source>Copyright %1 Larkspan Backup developers. All rights reserved.</source>
        <translation>Copyright %1 Die Entwickler von Larkspan Backup. Alle Rechte vorbehalten.</translation>
    </message>
    <message>
        <source>Computer name</source>
        <translation>Computername</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Verbindungsaufbau</translation>
    </message>
    <message>
        <source>Larkspan Backup is initializing...</source>
        <translation>Larkspan Backup wird initialisiert...</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Fortsetzen</translation>
    </message>
    <message>
        <source>Stop the backup?</source>
        <translation>Sicherung beenden?</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Wird heruntergeladen</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Fortfahren</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Bis</translation>
    </message>
    <message>
        <source>User name should not be empty.</source>
        <translation>Der Benutzername darf nicht leer sein.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>%1 upgrade failed (error code: %2).</source>
        <translation>Aktualisierung von %1 fehlgeschlagen (Fehlercode: %2).</translation>
    </message>
    <message>
        <source>Enter your one-time password</source>
        <translation>Geben Sie Ihr Einmalkennwort ein</translation>
    </message>
    <message>
        <source>Failed to load information. Please try again.</source>
        <translation>Die Informationen konnten nicht geladen werden. Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>Minute</translation>
    </message>
    <message>
        <source>Back up now</source>
        <translation>Jetzt sichern</translation>
    </message>
    <message>
        <source>hour(s)</source>
        <translation>Stunde(n)</translation>
    </message>
    <message>
        <source>Please restart %1 to apply the new language settings.</source>
        <translation>Bitte starten Sie %1 neu, um die neue Spracheinstellung zu übernehmen.</translation>
    </message>
    <message>
        <source>Weekend</source>
        <translation>Wochenende</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>Erste Seite</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Erweitert</translation>
    </message>
    <message>
        <source>An unknown issue has occurred, please restart Larkspan Backup.</source>
        <translation>Ein unbekanntes Problem ist aufgetreten. Bitte starten Sie Larkspan Backup neu.</translation>
    </message>
    <message>
        <source>Shut down after the backup</source>
        <translation>Nach der Sicherung herunterfahren</translation>
    </message>
    <message>
        <source>Start Larkspan Backup when I log in</source>
        <translation>Larkspan Backup bei der Anmeldung starten</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informationen</translation>
    </message>
    <message>
        <source>Start now</source>
        <translation>Jetzt starten</translation>
    </message>
    <message>
        <source>Maximum retries reached.</source>
        <translation>Maximale Anzahl von Versuchen erreicht.</translation>
    </message>
    <message>
        <source>Proxy server IP/port should not be empty.</source>
        <translation>IP-Adresse und Port des Proxyservers dürfen nicht leer sein.</translation>
    </message>
    <message>
        <source>Files that match these rules are not backed up.</source>
        <translation>Dateien, die diesen Regeln entsprechen, werden nicht gesichert.</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Heute</translation>
    </message>
    <message>
        <source>SSL warning</source>
        <translation>SSL-Warnung</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Auswählen</translation>
    </message>
    <message>
        <source>Access from your current IP address is denied.</source>
        <translation>Der Zugriff von Ihrer aktuellen IP-Adresse wird verweigert.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Back up from a folder you can only read</source>
        <translation>Aus einem Ordner sichern, den Sie nur lesen können</translation>
    </message>
    <message>
        <source>The SSL certificate of the Brackenhold is not trusted. This may mean that it is a self-signed certificate, or someone may be trying to intercept your connection.</source>
        <translation>Das SSL-Zertifikat des Brackenhold ist nicht vertrauenswürdig. Möglicherweise ist es selbst signiert, oder jemand versucht, Ihre Verbindung abzufangen.</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Server shared folder is unmounted</source>
        <translation>Der freigegebene Ordner auf dem Server ist nicht eingehängt</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Processing %1 file(s)...</source>
        <translation>%1 Datei(en) werden verarbeitet...</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Wird gesucht...</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Donnerstag</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>Sonntag</translation>
    </message>
    <message>
        <source>Run missed backups</source>
        <translation>Verpasste Sicherungen nachholen</translation>
    </message>
    <message>
        <source>Local folder missing.</source>
        <translation>Lokaler Ordner fehlt.</translation>
    </message>
    <message>
        <source>Search for Quillmar NAS in LAN.</source>
        <translation>Quillmar NAS im lokalen Netzwerk (LAN) suchen.</translation>
    </message>
    <message>
        <source>File path</source>
        <translation>Dateipfad</translation>
    </message>
    <message>
        <source>Shutting down needs administrator privileges.</source>
        <translation>Zum Herunterfahren sind Administratorrechte erforderlich.</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>Stunde</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>Vorheriger Monat</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>User quota limit reached.</source>
        <translation>Benutzerkontingent erschöpft.</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Zusammenfassung</translation>
    </message>
    <message>
        <source>Backup data to:</source>
        <translation>Daten sichern nach:</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>Vorgang</translation>
    </message>
    <message>
        <source>One-time password required.</source>
        <translation>Einmalkennwort erforderlich.</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Gesperrt</translation>
    </message>
    <message>
        <source>Remote folder is disabled or is non-existent</source>
        <translation>Der Remote-Ordner ist deaktiviert oder existiert nicht</translation>
    </message>
    <message>
        <source>Authentication error. Remote folder list could not be accessed.</source>
        <translation>Authentifizierungsfehler. Die Liste der Remote-Ordner konnte nicht abgerufen werden.</translation>
    </message>
    <message>
        <source>July</source>
        <translation>Juli</translation>
    </message>
    <message>
        <source>Less than</source>
        <translation>Kleiner als</translation>
    </message>
    <message>
        <source>Double-click to edit</source>
        <translation>Zum Bearbeiten doppelklicken</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Wird aktualisiert...</translation>
    </message>
    <message>
        <source>Server mismatched. Please correct your server address, or unlink and start a new connection.</source>
        <translation>Server stimmt nicht überein. Bitte korrigieren Sie die Serveradresse, oder trennen Sie die Verbindung und stellen Sie eine neue her.</translation>
    </message>
    <message>
        <source>October</source>
        <translation>Oktober</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>Nächster Monat</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>Jetzt</translation>
    </message>
    <message>
        <source>About Larkspan Backup</source>
        <translation>Über Larkspan Backup</translation>
    </message>
    <message>
        <source>Account does not have write privileges.</source>
        <translation>Das Konto hat keine Schreibrechte.</translation>
    </message>
    <message>
        <source>Clean up</source>
        <translation>Bereinigen</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>So</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>Letzte Seite</translation>
    </message>
    <message>
        <source>Backup done</source>
        <translation>Sicherung abgeschlossen</translation>
    </message>
    <message>
        <source>Choose a backup mode</source>
        <translation>Sicherungsmodus auswählen</translation>
    </message>
    <message>
        <source>Show a desktop notification when a backup ends</source>
        <translation>Nach jeder Sicherung eine Desktopbenachrichtigung anzeigen</translation>
    </message>
    <message>
        <source>Read only</source>
        <translation>Schreibgeschützt</translation>
    </message>
    <message>
        <source>Dialog box</source>
        <translation>Dialogfeld</translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation>Sicherungsziel</translation>
    </message>
    <message>
        <source>Select backup source:</source>
        <translation>Sicherungsquelle auswählen:</translation>
    </message>
    <message>
        <source>Not yet selected</source>
        <translation>Noch nicht ausgewählt</translation>
    </message>
    <message>
        <source>%1 changes</source>
        <translation>%1 Änderungen</translation>
    </message>
    <message>
        <source>Created date</source>
        <translation>Erstellungsdatum</translation>
    </message>
    <message>
        <source>Modified Date</source>
        <translation>Änderungsdatum</translation>
    </message>
    <message>
        <source>Before you proceed, please make sure you have installed Larkspan Server in Parcel Hall on your Quillmar NAS.</source>
        <translation>Bevor Sie fortfahren, vergewissern Sie sich bitte, dass Larkspan Server über Parcel Hall auf Ihrem Quillmar NAS installiert ist.</translation>
    </message>
    <message>
        <source>%1 item</source>
        <translation>%1 Element</translation>
    </message>
    <message>
        <source>%1 files restored</source>
        <translation>%1 Dateien wiederhergestellt</translation>
    </message>
    <message>
        <source>%1 file restored</source>
        <translation>%1 Datei wiederhergestellt</translation>
    </message>
    <message>
        <source>%1 local files kept under conflict names</source>
        <translation>%1 lokale Dateien als Konfliktkopien behalten</translation>
    </message>
    <message>
        <source>%1 local file kept under a conflict name</source>
        <translation>%1 lokale Datei als Konfliktkopie behalten</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>No permission to write to this folder.</source>
        <translation>Keine Berechtigung, in diesen Ordner zu schreiben.</translation>
    </message>
    <message>
        <source>%1 files already up to date</source>
        <translation>%1 Dateien bereits aktuell</translation>
    </message>
    <message>
        <source>%1 file already up to date</source>
        <translation>%1 Datei bereits aktuell</translation>
    </message>
    <message>
        <source>The server at %1 is not a Quillmar NAS with Larkspan Server. Please check the address and the port.</source>
        <translation>Der Server unter %1 ist kein Quillmar NAS mit Larkspan Server. Bitte überprüfen Sie die Adresse und den Port.</translation>
    </message>
    <message>
        <source>Issued to: %1</source>
        <translation>Ausgestellt für: %1</translation>
    </message>
    <message>
        <source>SHA-256 fingerprint: %1</source>
        <translation>SHA-256-Fingerabdruck: %1</translation>
    </message>
    <message>
        <source>Compare the fingerprint with the one your NAS shows before you continue.</source>
        <translation>Vergleichen Sie den Fingerabdruck mit dem, den Ihr NAS anzeigt, bevor Sie fortfahren.</translation>
    </message>
    <message>
        <source>Files deleted on this computer</source>
        <translation>Auf diesem Computer gelöschte Dateien</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
</context>
</TS>
