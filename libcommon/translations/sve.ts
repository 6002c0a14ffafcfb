<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sv_SE">
<context>
    <name>global</name>
    <message>
        <source>Progress</source>
        <translation>Förlopp</translation>
    </message>
    <message>
        <source>June</source>
        <translation>juni</translation>
    </message>
    <message>
        <source>Add file name</source>
        <translation>Lägg till filnamn</translation>
    </message>
    <message>
        <source>Connection failed. Please check your network settings and try again.</source>
        <translation>Anslutningen misslyckades. Kontrollera nätverksinställningarna och försök igen.</translation>
    </message>
    <message>
        <source>Weekdays</source>
        <translation>Vardagar</translation>
    </message>
    <message>
        <source>Your user quota limit has been reached.</source>
        <translation>Du har nått gränsen för din användarkvot.</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Väntar</translation>
    </message>
    <message>
        <source>Previous %1 pages</source>
        <translation>Föregående %1 sidor</translation>
    </message>
    <message>
        <source>Connection to your Quillmar NAS cannot be established in your network environment. Please make sure Fernlink relay service has been enabled on your Quillmar NAS.</source>
        <translation>Det går inte att ansluta till din Quillmar NAS i den här nätverksmiljön. Kontrollera att reläfunktionen Fernlink är aktiverad på din Quillmar NAS.</translation>
    </message>
    <message>
        <source>Files larger than this size are not backed up.</source>
        <translation>Filer som är större än så säkerhetskopieras inte.</translation>
    </message>
    <message>
        <source>Please confirm the settings below.</source>
        <translation>Bekräfta inställningarna nedan.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nej</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Språk</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>Vecka</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Förbereder</translation>
    </message>
    <message>
        <source>The password of this account has expired. Please contact the system administrator.</source>
        <translation>Lösenordet för det här kontot har gått ut. Kontakta systemadministratören.</translation>
    </message>
    <message>
        <source>The computer will shut down after the backup. Continue?</source>
        <translation>Datorn stängs av efter säkerhetskopieringen. Vill du fortsätta?</translation>
    </message>
    <message>
        <source>A new version of Larkspan Backup is available. Click here to update.</source>
        <translation>En ny version av Larkspan Backup finns tillgänglig. Klicka här för att uppdatera.</translation>
    </message>
    <message>
        <source>User account information is unavailable.</source>
        <translation>Informationen om användarkontot är inte tillgänglig.</translation>
    </message>
    <message>
        <source>Choose how your files are backed up.</source>
        <translation>Välj hur dina filer säkerhetskopieras.</translation>
    </message>
    <message>
        <source>Once a day</source>
        <translation>En gång om dagen</translation>
    </message>
    <message>
        <source>Browse versions</source>
        <translation>Bläddra bland versioner</translation>
    </message>
    <message>
        <source>Invalid username/password or insufficient user privilege.</source>
        <translation>Ogiltigt användarnamn eller lösenord, eller otillräckliga användarbehörigheter.</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
    <message>
        <source>Real-time backup</source>
        <translation>Säkerhetskopiering i realtid</translation>
    </message>
    <message>
        <source>Last week</source>
        <translation>Förra veckan</translation>
    </message>
    <message>
        <source>Last uploaded:</source>
        <translation>Senast uppladdad:</translation>
    </message>
    <message>
        <source>Show removed files</source>
        <translation>Visa borttagna filer</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Systemets standard</translation>
    </message>
    <message>
        <source>Greater than</source>
        <translation>Större än</translation>
    </message>
    <message>
        <source>Automatic setup failed.</source>
        <translation>Den automatiska konfigurationen misslyckades.</translation>
    </message>
    <message>
        <source>Backup status</source>
        <translation>Status för säkerhetskopiering</translation>
    </message>
    <message>
        <source>Checking username and password...</source>
        <translation>Kontrollerar användarnamn och lösenord...</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>Ingen proxy</translation>
    </message>
    <message>
        <source>Your files, backed up as you work</source>
        <translation>Dina filer skyddas medan du arbetar</translation>
    </message>
    <message>
        <source>Proxy server requires authentication</source>
        <translation>Proxyservern kräver autentisering</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>Kalender</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>Lokalt</translation>
    </message>
    <message>
        <source>This directory cannot be synced because one of the subfolders in this directory is being used in an existing sync task. Please select a different folder.</source>
        <translation>Katalogen kan inte synkroniseras eftersom en av dess undermappar redan används i en befintlig synkroniseringsuppgift. Välj en annan mapp.</translation>
    </message>
    <message>
        <source>Failed to create the backup task.</source>
        <translation>Det gick inte att skapa säkerhetskopieringsuppgiften.</translation>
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
        <translation>Autentiseringsfel. Ditt användarkonto har inaktiverats.</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Uppgradera</translation>
    </message>
    <message>
        <source>The target is being used by another backup task, please choose another path or change your computer name.</source>
        <translation>Målet används redan av en annan säkerhetskopieringsuppgift. Välj en annan sökväg eller ändra datorns namn.</translation>
    </message>
    <message>
        <source>Connect your Quillmar NAS</source>
        <translation>Anslut din Quillmar NAS</translation>
    </message>
    <message>
        <source>This folder is invalid. Please choose another folder to sync.</source>
        <translation>Mappen är ogiltig. Välj en annan mapp att synkronisera.</translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation>%1 objekt</translation>
    </message>
    <message>
        <source>Server incompatibility. Please align the version of Larkspan Backup and Larkspan Server.</source>
        <translation>Servern är inte kompatibel. Använd versioner av Larkspan Backup och Larkspan Server som passar ihop.</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>onsdag</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Hämta</translation>
    </message>
    <message>
        <source>Continue anyway</source>
        <translation>Fortsätt ändå</translation>
    </message>
    <message>
        <source>Failed to update Larkspan database. Please restart or reinstall Larkspan Backup to resume syncing.</source>
        <translation>Det gick inte att uppdatera Larkspan-databasen. Starta om eller installera om Larkspan Backup för att återuppta synkroniseringen.</translation>
    </message>
    <message>
        <source>Link to your NAS and start backing up your data immediately.</source>
        <translation>Anslut till din NAS och börja säkerhetskopiera dina data direkt.</translation>
    </message>
    <message>
        <source>Use system proxy settings</source>
        <translation>Använd systemets proxyinställningar</translation>
    </message>
    <message>
        <source>Files whose names begin with a point</source>
        <translation>Filer vars namn börjar med en punkt</translation>
    </message>
    <message>
        <source>0 means no limit</source>
        <translation>0 betyder ingen gräns</translation>
    </message>
    <message>
        <source>Every day</source>
        <translation>Varje dag</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>Förra månaden</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Konto</translation>
    </message>
    <message>
        <source>Temporary files</source>
        <translation>Tillfälliga filer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Avbryt</translation>
    </message>
    <message>
        <source>August</source>
        <translation>augusti</translation>
    </message>
    <message>
        <source>Do you wish to switch to Fernlink? Even when on the go, your data to be protected as long as you&apos;re online.</source>
        <translation>Vill du byta till Fernlink? Då skyddas dina data även när du är på resande fot, så länge du är online.</translation>
    </message>
    <message>
        <source>Taking snapshot…</source>
        <translation>Tar ögonblicksbild…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fel</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Avsluta</translation>
    </message>
    <message>
        <source>Date range</source>
        <translation>Datumintervall</translation>
    </message>
    <message>
        <source>Main app</source>
        <translation>Huvudfönster</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Mappar</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>This shared folder is already in sync with your computer.</source>
        <translation>Den här delade mappen synkroniseras redan med din dator.</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Användarnamn</translation>
    </message>
    <message>
        <source>Enable SSL data transmission encryption</source>
        <translation>Aktivera SSL-kryptering av dataöverföringen</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>Dag</translation>
    </message>
    <message>
        <source>Keep files on the server when they are deleted locally</source>
        <translation>Behåll filer på servern när de tas bort lokalt</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>Fjärr</translation>
    </message>
    <message>
        <source>Version Explorer</source>
        <translation>Versionsutforskaren</translation>
    </message>
    <message>
        <source>Set when the backup runs.</source>
        <translation>Ange när säkerhetskopieringen ska köras.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Verkställ</translation>
    </message>
    <message>
        <source>One-time password required. Please log in to BHM to configure your one-time password.</source>
        <translation>Engångslösenord krävs. Logga in på BHM för att konfigurera ditt engångslösenord.</translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation>Nyckelord</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Inte nu</translation>
    </message>
    <message>
        <source>Excluded paths</source>
        <translation>Undantagna sökvägar</translation>
    </message>
    <message>
        <source>You do not have read-write privilege to the following folders:</source>
        <translation>Du har inte läs- och skrivbehörighet till följande mappar:</translation>
    </message>
    <message>
        <source>Failed to update the backup plan.</source>
        <translation>Det gick inte att uppdatera planen för säkerhetskopiering.</translation>
    </message>
    <message>
        <source>Backup times</source>
        <translation>Antal säkerhetskopior</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Uppdatera</translation>
    </message>
    <message>
        <source>Your user account has been disabled or has insufficient user privileges.</source>
        <translation>Ditt användarkonto har inaktiverats eller har otillräckliga behörigheter.</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Månad</translation>
    </message>
    <message>
        <source>Equal to</source>
        <translation>Lika med</translation>
    </message>
    <message>
        <source>Larkspan Backup is ready.</source>
        <translation>Larkspan Backup är klart.</translation>
    </message>
    <message>
        <source>Failed to back up the following paths:</source>
        <translation>Det gick inte att säkerhetskopiera följande sökvägar:</translation>
    </message>
    <message>
        <source>Larkspan Backup</source>
        <translation>Larkspan Backup</translation>
    </message>
    <message>
        <source>The SSL certificate has been changed. This may mean that the Brackenhold&apos;s certificate has been changed, or someone may be trying to intercept your connection.</source>
        <translation>SSL-certifikatet har ändrats. Det kan betyda att Brackenholds certifikat har bytts ut, eller att någon försöker avlyssna din anslutning.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Klar</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>tis</translation>
    </message>
    <message>
        <source>Database error occurs, please try again.</source>
        <translation>Ett databasfel inträffade. Försök igen.</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Anslutning</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>tors</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Misslyckades</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Inställningar</translation>
    </message>
    <message>
        <source>Untrusted SSL certificate</source>
        <translation>SSL-certifikatet är inte betrott</translation>
    </message>
    <message>
        <source>January</source>
        <translation>januari</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>ons</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>tisdag</translation>
    </message>
    <message>
        <source>Backing up %1</source>
        <translation>Säkerhetskopierar %1</translation>
    </message>
    <message>
        <source>Applying settings.....</source>
        <translation>Tillämpar inställningar...</translation>
    </message>
    <message>
        <source>Choose source folders</source>
        <translation>Välj källmappar</translation>
    </message>
    <message>
        <source>Add new folder</source>
        <translation>Lägg till ny mapp</translation>
    </message>
    <message>
        <source>time(s)</source>
        <translation>gång(er)</translation>
    </message>
    <message>
        <source>Recent activities</source>
        <translation>Senaste aktiviteter</translation>
    </message>
    <message>
        <source>Shared folder quota limit reached.</source>
        <translation>Kvoten för den delade mappen har nåtts.</translation>
    </message>
    <message>
        <source>The connection information is incorrect. Please check your IP address, username and password. If you are connecting to a different server or have reinstalled Larkspan Server, please unlink and create a new task.</source>
        <translation>Anslutningsinformationen är felaktig. Kontrollera IP-adress, användarnamn och lösenord. Om du ansluter till en annan server eller har installerat om Larkspan Server kopplar du från och skapar en ny uppgift.</translation>
    </message>
    <message>
        <source>Please upgrade Larkspan Backup.</source>
        <translation>Uppgradera Larkspan Backup.</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Alternativ</translation>
    </message>
    <message>
        <source>No data</source>
        <translation>Inga data</translation>
    </message>
    <message>
        <source>Your user account does not have sync privileges.</source>
        <translation>Ditt användarkonto saknar behörighet att synkronisera.</translation>
    </message>
    <message>
        <source>December</source>
        <translation>december</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Nästa</translation>
    </message>
    <message>
        <source>Choose the folders to back up</source>
        <translation>Välj mapparna som ska säkerhetskopieras</translation>
    </message>
    <message>
        <source>First run at</source>
        <translation>Första körning kl.</translation>
    </message>
    <message>
        <source>Authentication error</source>
        <translation>Autentiseringsfel</translation>
    </message>
    <message>
        <source>Account does not have privileges.</source>
        <translation>Kontot saknar behörighet.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Fil</translation>
    </message>
    <message>
        <source>Unlinking...</source>
        <translation>Kopplar från...</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>lördag</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Pausad</translation>
    </message>
    <message>
        <source>Sync folder on the server has been re-enabled. Please remove this task and create a new one.</source>
        <translation>Synkroniseringsmappen på servern har aktiverats igen. Ta bort den här uppgiften och skapa en ny.</translation>
    </message>
    <message>
        <source>Please upgrade your Larkspan Server package.</source>
        <translation>Uppgradera ditt Larkspan Server-paket.</translation>
    </message>
    <message>
        <source>Invalid port number.</source>
        <translation>Ogiltigt portnummer.</translation>
    </message>
    <message>
        <source>Automatic setup key configured</source>
        <translation>Nyckel för automatisk konfiguration har angetts</translation>
    </message>
    <message>
        <source>May</source>
        <translation>maj</translation>
    </message>
    <message>
        <source>You do not have the write privilege to this folder. Please select a different folder.</source>
        <translation>Du har inte skrivbehörighet till den här mappen. Välj en annan mapp.</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>Mappen finns inte.</translation>
    </message>
    <message>
        <source>Maximum file size</source>
        <translation>Största filstorlek</translation>
    </message>
    <message>
        <source>March</source>
        <translation>mars</translation>
    </message>
    <message>
        <source>Available storage for Larkspan Server on NAS under 2GB, please remove the files on your NAS and restart Larkspan services.</source>
        <translation>Det finns mindre än 2 GB lagringsutrymme för Larkspan Server på NAS-enheten. Ta bort filer från din NAS och starta om Larkspan-tjänsterna.</translation>
    </message>
    <message>
        <source>Failed to back up %1 due to insufficient privileges or disk space.</source>
        <translation>Det gick inte att säkerhetskopiera %1 på grund av otillräcklig behörighet eller för lite diskutrymme.</translation>
    </message>
    <message>
        <source>SSL certificate has been changed.</source>
        <translation>SSL-certifikatet har ändrats.</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Domain name or Fernlink ID</source>
        <translation>Domännamn eller Fernlink-ID</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Om</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>fredag</translation>
    </message>
    <message>
        <source>Out of space</source>
        <translation>Slut på utrymme</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>Anpassa</translation>
    </message>
    <message>
        <source>Backup completed.</source>
        <translation>Säkerhetskopian är klar.</translation>
    </message>
    <message>
        <source>February</source>
        <translation>februari</translation>
    </message>
    <message>
        <source>Last backup:</source>
        <translation>Senaste säkerhetskopia:</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>Laddar upp...</translation>
    </message>
    <message>
        <source>Backup plan</source>
        <translation>Plan för säkerhetskopiering</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>fre</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Från</translation>
    </message>
    <message>
        <source>Backup mode</source>
        <translation>Läge för säkerhetskopiering</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Läser in...</translation>
    </message>
    <message>
        <source>Back up the folders of this computer to your NAS, with every version kept.</source>
        <translation>Säkerhetskopiera mapparna på den här datorn till din NAS och behåll alla versioner.</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>lör</translation>
    </message>
    <message>
        <source>Synchronization folder is unmounted.</source>
        <translation>Synkroniseringsmappen är inte monterad.</translation>
    </message>
    <message>
        <source>You have read only access to this shared folder. This means you will be able to receive the latest files on Larkspan Server, but the modifications you make will not be uploaded.</source>
        <translation>Du har endast läsbehörighet till den här delade mappen. Du får alltså de senaste filerna från Larkspan Server, men dina egna ändringar laddas inte upp.</translation>
    </message>
    <message>
        <source>Backup days</source>
        <translation>Dagar för säkerhetskopiering</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Slutförd</translation>
    </message>
    <message>
        <source>Hide removed files</source>
        <translation>Dölj borttagna filer</translation>
    </message>
    <message>
        <source>Start a backup now?</source>
        <translation>Vill du starta en säkerhetskopiering nu?</translation>
    </message>
    <message>
        <source>Unlinking will reset all your backup settings. Are you sure you want to continue?</source>
        <translation>Om du kopplar från återställs alla dina inställningar för säkerhetskopiering. Vill du fortsätta?</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>måndag</translation>
    </message>
    <message>
        <source>Backup rules</source>
        <translation>Regler för säkerhetskopiering</translation>
    </message>
    <message>
        <source>One-time password incorrect.</source>
        <translation>Engångslösenordet är felaktigt.</translation>
    </message>
    <message>
        <source>Next %1 pages</source>
        <translation>Nästa %1 sidor</translation>
    </message>
    <message>
        <source>Backup destination is read-only.</source>
        <translation>Målet för säkerhetskopian är skrivskyddat.</translation>
    </message>
    <message>
        <source>Manual proxy settings</source>
        <translation>Manuella proxyinställningar</translation>
    </message>
    <message>
        <source>Scheduled backup</source>
        <translation>Schemalagd säkerhetskopiering</translation>
    </message>
    <message>
        <source>September</source>
        <translation>september</translation>
    </message>
    <message>
        <source>An error occurred (error code: %1). Please contact Quillmar Online Support for help.</source>
        <translation>Ett fel inträffade (felkod: %1). Kontakta Quillmars onlinesupport för hjälp.</translation>
    </message>
    <message>
        <source>Next backup:</source>
        <translation>Nästa säkerhetskopia:</translation>
    </message>
    <message>
        <source>Please choose at least one day.</source>
        <translation>Välj minst en dag.</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>mån</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>Datum och tid</translation>
    </message>
    <message>
        <source>Server user home service is disabled</source>
        <translation>Tjänsten för användarnas hemmappar är inaktiverad på servern</translation>
    </message>
    <message>
        <source>Status abnormal</source>
        <translation>Onormal status</translation>
    </message>
    <message>
        <source>Failed to connect to the Fernlink server. Please check your network settings.</source>
        <translation>Det gick inte att ansluta till Fernlink-servern. Kontrollera nätverksinställningarna.</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Sök</translation>
    </message>
    <message>
        <source>Invalid Fernlink ID, or Larkspan has not been enabled in Fernlink settings.</source>
        <translation>Ogiltigt Fernlink-ID, eller så är Larkspan inte aktiverat i Fernlink-inställningarna.</translation>
    </message>
    <message>
        <source>Manual backup</source>
        <translation>Manuell säkerhetskopiering</translation>
    </message>
    <message>
        <source>April</source>
        <translation>april</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Finishing the automatic setup...</source>
        <translation>Slutför den automatiska konfigurationen...</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Mapp</translation>
    </message>
    <message>
        <source>The account differs from the one of the existing tasks.</source>
        <translation>Kontot skiljer sig från det som de befintliga uppgifterna använder.</translation>
    </message>
    <message>
        <source>Backup cancelled</source>
        <translation>Säkerhetskopieringen avbröts</translation>
    </message>
    <message>
        <source>November</source>
        <translation>november</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Sökväg</translation>
    </message>
    <message>
        <source>Backing up...</source>
        <translation>Säkerhetskopierar...</translation>
    </message>
    <message>
        <source>Testing connection...</source>
        <translation>Testar anslutningen...</translation>
    </message>
    <message>
        <source>Run a backup that was missed while the computer was off.</source>
        <translation>Kör en säkerhetskopiering som missades medan datorn var avstängd.</translation>
    </message>
    <message>
        <source>No shared folder available for backup.</source>
        <translation>Det finns ingen delad mapp tillgänglig för säkerhetskopiering.</translation>
    </message>
    <message>
        <source>The folders you choose are backed up to your NAS.</source>
        <translation>Mapparna du väljer säkerhetskopieras till din NAS.</translation>
    </message>
    <message>
        <source>Run every</source>
        <translation>Kör var</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Lösenord</translation>
    </message>
    <message>
        <source>Initialization failed.</source>
        <translation>Initieringen misslyckades.</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hjälp</translation>
    </message>
    <message>
        <source>Unlink</source>
        <translation>Koppla från</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>I går</translation>
    </message>
    <message>
        <source>Use a black and white tray icon</source>
        <translation>Använd en svartvit ikon i meddelandefältet</translation>
    </message>
    <message>
        <source>Copyright %1 Larkspan Backup developers. All rights reserved.</source>
        <translation>Copyright %1 Utvecklarna av Larkspan Backup. Med ensamrätt.</translation>
    </message>
    <message>
        <source>Computer name</source>
        <translation>Datornamn</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Ansluter</translation>
    </message>
    <message>
        <source>Larkspan Backup is initializing...</source>
        <translation>Larkspan Backup initieras...</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Återuppta</translation>
    </message>
    <message>
        <source>Stop the backup?</source>
        <translation>Vill du stoppa säkerhetskopieringen?</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Hämtar</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Fortsätt</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Till</translation>
    </message>
    <message>
        <source>User name should not be empty.</source>
        <translation>Användarnamnet får inte vara tomt.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Namn</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Storlek</translation>
    </message>
    <message>
        <source>%1 upgrade failed (error code: %2).</source>
        <translation>Uppgraderingen av %1 misslyckades (felkod: %2).</translation>
    </message>
    <message>
        <source>Enter your one-time password</source>
        <translation>Ange ditt engångslösenord</translation>
    </message>
    <message>
        <source>Failed to load information. Please try again.</source>
        <translation>Det gick inte att läsa in informationen. Försök igen.</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>Minut</translation>
    </message>
    <message>
        <source>Back up now</source>
        <translation>Säkerhetskopiera nu</translation>
    </message>
    <message>
        <source>hour(s)</source>
        <translation>timme/timmar</translation>
    </message>
    <message>
        <source>Please restart %1 to apply the new language settings.</source>
        <translation>Starta om %1 för att använda det nya språket.</translation>
    </message>
    <message>
        <source>Weekend</source>
        <translation>Helg</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>Första sidan</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Avancerat</translation>
    </message>
    <message>
        <source>An unknown issue has occurred, please restart Larkspan Backup.</source>
        <translation>Ett okänt problem har uppstått. Starta om Larkspan Backup.</translation>
    </message>
    <message>
        <source>Shut down after the backup</source>
        <translation>Stäng av efter säkerhetskopieringen</translation>
    </message>
    <message>
        <source>Start Larkspan Backup when I log in</source>
        <translation>Starta Larkspan Backup när jag loggar in</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Start now</source>
        <translation>Starta nu</translation>
    </message>
    <message>
        <source>Maximum retries reached.</source>
        <translation>Högsta antalet försök har nåtts.</translation>
    </message>
    <message>
        <source>Proxy server IP/port should not be empty.</source>
        <translation>Proxyserverns IP-adress och port får inte vara tomma.</translation>
    </message>
    <message>
        <source>Files that match these rules are not backed up.</source>
        <translation>Filer som matchar dessa regler säkerhetskopieras inte.</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>I dag</translation>
    </message>
    <message>
        <source>SSL warning</source>
        <translation>SSL-varning</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Välj</translation>
    </message>
    <message>
        <source>Access from your current IP address is denied.</source>
        <translation>Åtkomst från din nuvarande IP-adress nekas.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Tillbaka</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Återställ</translation>
    </message>
    <message>
        <source>Back up from a folder you can only read</source>
        <translation>Säkerhetskopiera från en mapp som du bara kan läsa</translation>
    </message>
    <message>
        <source>The SSL certificate of the Brackenhold is not trusted. This may mean that it is a self-signed certificate, or someone may be trying to intercept your connection.</source>
        <translation>Brackenholds SSL-certifikat är inte betrott. Det kan vara ett självsignerat certifikat, eller så försöker någon avlyssna din anslutning.</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Server shared folder is unmounted</source>
        <translation>Serverns delade mapp är inte monterad</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>Alla</translation>
    </message>
    <message>
        <source>Processing %1 file(s)...</source>
        <translation>Bearbetar %1 fil(er)...</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Återställ</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Söker...</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>torsdag</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>söndag</translation>
    </message>
    <message>
        <source>Run missed backups</source>
        <translation>Kör missade säkerhetskopieringar</translation>
    </message>
    <message>
        <source>Local folder missing.</source>
        <translation>Den lokala mappen saknas.</translation>
    </message>
    <message>
        <source>Search for Quillmar NAS in LAN.</source>
        <translation>Sök efter Quillmar NAS i det lokala nätverket (LAN).</translation>
    </message>
    <message>
        <source>File path</source>
        <translation>Filsökväg</translation>
    </message>
    <message>
        <source>Shutting down needs administrator privileges.</source>
        <translation>Avstängning kräver administratörsbehörighet.</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>Timme</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>Föregående månad</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adress</translation>
    </message>
    <message>
        <source>User quota limit reached.</source>
        <translation>Gränsen för användarkvoten har nåtts.</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Sammanfattning</translation>
    </message>
    <message>
        <source>Backup data to:</source>
        <translation>Säkerhetskopiera data till:</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>Åtgärd</translation>
    </message>
    <message>
        <source>One-time password required.</source>
        <translation>Engångslösenord krävs.</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Låst</translation>
    </message>
    <message>
        <source>Remote folder is disabled or is non-existent</source>
        <translation>Fjärrmappen är inaktiverad eller finns inte</translation>
    </message>
    <message>
        <source>Authentication error. Remote folder list could not be accessed.</source>
        <translation>Autentiseringsfel. Det gick inte att komma åt listan över fjärrmappar.</translation>
    </message>
    <message>
        <source>July</source>
        <translation>juli</translation>
    </message>
    <message>
        <source>Less than</source>
        <translation>Mindre än</translation>
    </message>
    <message>
        <source>Double-click to edit</source>
        <translation>Dubbelklicka för att redigera</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Uppdaterar...</translation>
    </message>
    <message>
        <source>Server mismatched. Please correct your server address, or unlink and start a new connection.</source>
        <translation>Servern stämmer inte. Rätta serveradressen, eller koppla från och skapa en ny anslutning.</translation>
    </message>
    <message>
        <source>October</source>
        <translation>oktober</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>Nästa månad</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>Nu</translation>
    </message>
    <message>
        <source>About Larkspan Backup</source>
        <translation>Om Larkspan Backup</translation>
    </message>
    <message>
        <source>Account does not have write privileges.</source>
        <translation>Kontot saknar skrivbehörighet.</translation>
    </message>
    <message>
        <source>Clean up</source>
        <translation>Rensa</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>sön</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>Sista sidan</translation>
    </message>
    <message>
        <source>Backup done</source>
        <translation>Säkerhetskopiering klar</translation>
    </message>
    <message>
        <source>Choose a backup mode</source>
        <translation>Välj läge för säkerhetskopiering</translation>
    </message>
    <message>
        <source>Show a desktop notification when a backup ends</source>
        <translation>Visa ett skrivbordsmeddelande när en säkerhetskopiering är klar</translation>
    </message>
    <message>
        <source>Read only</source>
        <translation>Skrivskyddad</translation>
    </message>
    <message>
        <source>Dialog box</source>
        <translation>Dialogruta</translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation>Mål för säkerhetskopian</translation>
    </message>
    <message>
        <source>Select backup source:</source>
        <translation>Välj källa för säkerhetskopian:</translation>
    </message>
    <message>
        <source>Not yet selected</source>
        <translation>Inte vald än</translation>
    </message>
    <message>
        <source>%1 changes</source>
        <translation>%1 ändringar</translation>
    </message>
    <message>
        <source>Created date</source>
        <translation>Skapad den</translation>
    </message>
    <message>
        <source>Modified Date</source>
        <translation>Ändringsdatum</translation>
    </message>
    <message>
        <source>Before you proceed, please make sure you have installed Larkspan Server in Parcel Hall on your Quillmar NAS.</source>
        <translation>Innan du fortsätter ska du kontrollera att Larkspan Server är installerat via Parcel Hall på din Quillmar NAS.</translation>
    </message>
    <message>
        <source>%1 item</source>
        <translation>%1 objekt</translation>
    </message>
    <message>
        <source>%1 files restored</source>
        <translation>%1 filer återställda</translation>
    </message>
    <message>
        <source>%1 file restored</source>
        <translation>%1 fil återställd</translation>
    </message>
    <message>
        <source>%1 local files kept under conflict names</source>
        <translation>%1 lokala filer behållna som konfliktkopior</translation>
    </message>
    <message>
        <source>%1 local file kept under a conflict name</source>
        <translation>%1 lokal fil behållen som konfliktkopia</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Öppna mapp</translation>
    </message>
    <message>
        <source>No permission to write to this folder.</source>
        <translation>Du har inte behörighet att skriva i den här mappen.</translation>
    </message>
    <message>
        <source>%1 files already up to date</source>
        <translation>%1 filer är redan aktuella</translation>
    </message>
    <message>
        <source>%1 file already up to date</source>
        <translation>%1 fil är redan aktuell</translation>
    </message>
    <message>
        <source>The server at %1 is not a Quillmar NAS with Larkspan Server. Please check the address and the port.</source>
        <translation>Servern på %1 är inte en Quillmar NAS med Larkspan Server. Kontrollera adressen och porten.</translation>
    </message>
    <message>
        <source>Issued to: %1</source>
        <translation>Utfärdat till: %1</translation>
    </message>
    <message>
        <source>SHA-256 fingerprint: %1</source>
        <translation>SHA-256-fingeravtryck: %1</translation>
    </message>
    <message>
        <source>Compare the fingerprint with the one your NAS shows before you continue.</source>
        <translation>Jämför fingeravtrycket med det som din NAS visar innan du fortsätter.</translation>
    </message>
    <message>
        <source>Files deleted on this computer</source>
        <translation>Filer som tas bort på den här datorn</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
</context>
</TS>
