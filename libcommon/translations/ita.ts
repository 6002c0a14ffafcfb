<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT">
<context>
    <name>global</name>
    <message>
        <source>Progress</source>
        <translation>Avanzamento</translation>
    </message>
    <message>
        <source>June</source>
        <translation>Giugno</translation>
    </message>
    <message>
        <source>Add file name</source>
        <translation>Aggiungi nome file</translation>
    </message>
    <message>
        <source>Connection failed. Please check your network settings and try again.</source>
        <translation>Connessione non riuscita. Controlla le impostazioni di rete e riprova.</translation>
    </message>
    <message>
        <source>Weekdays</source>
        <translation>Giorni feriali</translation>
    </message>
    <message>
        <source>Your user quota limit has been reached.</source>
        <translation>Hai raggiunto il limite della tua quota utente.</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>In attesa</translation>
    </message>
    <message>
        <source>Previous %1 pages</source>
        <translation>%1 pagine precedenti</translation>
    </message>
    <message>
        <source>Connection to your Quillmar NAS cannot be established in your network environment. Please make sure Fernlink relay service has been enabled on your Quillmar NAS.</source>
        <translation>Nel tuo ambiente di rete non è possibile stabilire una connessione con il NAS Quillmar. Assicurati che il servizio di inoltro Fernlink sia attivato sul NAS Quillmar.</translation>
    </message>
    <message>
        <source>Files larger than this size are not backed up.</source>
        <translation>I file più grandi di questa dimensione non vengono inclusi nel backup.</translation>
    </message>
    <message>
        <source>Please confirm the settings below.</source>
        <translation>Conferma le impostazioni seguenti.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Lingua</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>Settimana</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Preparazione</translation>
    </message>
    <message>
        <source>The password of this account has expired. Please contact the system administrator.</source>
        <translation>La password di questo account è scaduta. Contatta l&apos;amministratore di sistema.</translation>
    </message>
    <message>
        <source>The computer will shut down after the backup. Continue?</source>
        <translation>Il computer verrà spento al termine del backup. Continuare?</translation>
    </message>
    <message>
        <source>A new version of Larkspan Backup is available. Click here to update.</source>
        <translation>È disponibile una nuova versione di Larkspan Backup. Fai clic qui per aggiornare.</translation>
    </message>
    <message>
        <source>User account information is unavailable.</source>
        <translation>Le informazioni sull&apos;account utente non sono disponibili.</translation>
    </message>
    <message>
        <source>Choose how your files are backed up.</source>
        <translation>Scegli come eseguire il backup dei file.</translation>
    </message>
    <message>
        <source>Once a day</source>
        <translation>Una volta al giorno</translation>
    </message>
    <message>
        <source>Browse versions</source>
        <translation>Sfoglia versioni</translation>
    </message>
    <message>
        <source>Invalid username/password or insufficient user privilege.</source>
        <translation>Nome utente o password non validi, oppure privilegi utente insufficienti.</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Sospendi</translation>
    </message>
    <message>
        <source>Real-time backup</source>
        <translation>Backup in tempo reale</translation>
    </message>
    <message>
        <source>Last week</source>
        <translation>Settimana scorsa</translation>
    </message>
    <message>
        <source>Last uploaded:</source>
        <translation>Ultimo caricamento:</translation>
    </message>
    <message>
        <source>Show removed files</source>
        <translation>Mostra file eliminati</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Predefinita di sistema</translation>
    </message>
    <message>
        <source>Greater than</source>
        <translation>Maggiore di</translation>
    </message>
    <message>
        <source>Automatic setup failed.</source>
        <translation>Configurazione automatica non riuscita.</translation>
    </message>
    <message>
        <source>Backup status</source>
        <translation>Stato del backup</translation>
    </message>
    <message>
        <source>Checking username and password...</source>
        <translation>Verifica di nome utente e password...</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>Nessun proxy</translation>
    </message>
    <message>
        <source>Your files, backed up as you work</source>
        <translation>I tuoi file al sicuro mentre lavori</translation>
    </message>
    <message>
        <source>Proxy server requires authentication</source>
        <translation>Il server proxy richiede l&apos;autenticazione</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>Calendario</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>Locale</translation>
    </message>
    <message>
        <source>This directory cannot be synced because one of the subfolders in this directory is being used in an existing sync task. Please select a different folder.</source>
        <translation>Impossibile sincronizzare questa directory perché una delle sue sottocartelle è già usata in un&apos;attività di sincronizzazione esistente. Seleziona un&apos;altra cartella.</translation>
    </message>
    <message>
        <source>Failed to create the backup task.</source>
        <translation>Impossibile creare l&apos;attività di backup.</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Porta</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>Authentication error. Your user account has been disabled.</source>
        <translation>Errore di autenticazione. Il tuo account utente è stato disattivato.</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Aggiorna</translation>
    </message>
    <message>
        <source>The target is being used by another backup task, please choose another path or change your computer name.</source>
        <translation>La destinazione è già usata da un&apos;altra attività di backup. Scegli un altro percorso o cambia il nome del computer.</translation>
    </message>
    <message>
        <source>Connect your Quillmar NAS</source>
        <translation>Connetti il tuo NAS Quillmar</translation>
    </message>
    <message>
        <source>This folder is invalid. Please choose another folder to sync.</source>
        <translation>Questa cartella non è valida. Scegli un&apos;altra cartella da sincronizzare.</translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation>%1 elementi</translation>
    </message>
    <message>
        <source>Server incompatibility. Please align the version of Larkspan Backup and Larkspan Server.</source>
        <translation>Server non compatibile. Allinea le versioni di Larkspan Backup e Larkspan Server.</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Mercoledì</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Scarica</translation>
    </message>
    <message>
        <source>Continue anyway</source>
        <translation>Continua comunque</translation>
    </message>
    <message>
        <source>Failed to update Larkspan database. Please restart or reinstall Larkspan Backup to resume syncing.</source>
        <translation>Impossibile aggiornare il database di Larkspan. Riavvia o reinstalla Larkspan Backup per riprendere la sincronizzazione.</translation>
    </message>
    <message>
        <source>Link to your NAS and start backing up your data immediately.</source>
        <translation>Connettiti al tuo NAS e inizia subito il backup dei tuoi dati.</translation>
    </message>
    <message>
        <source>Use system proxy settings</source>
        <translation>Usa le impostazioni proxy di sistema</translation>
    </message>
    <message>
        <source>Files whose names begin with a point</source>
        <translation>File il cui nome inizia con un punto</translation>
    </message>
    <message>
        <source>0 means no limit</source>
        <translation>0 significa nessun limite</translation>
    </message>
    <message>
        <source>Every day</source>
        <translation>Ogni giorno</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>Mese scorso</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>Temporary files</source>
        <translation>File temporanei</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annulla</translation>
    </message>
    <message>
        <source>August</source>
        <translation>Agosto</translation>
    </message>
    <message>
        <source>Do you wish to switch to Fernlink? Even when on the go, your data to be protected as long as you&apos;re online.</source>
        <translation>Vuoi passare a Fernlink? Anche in viaggio i tuoi dati restano protetti finché sei online.</translation>
    </message>
    <message>
        <source>Taking snapshot…</source>
        <translation>Creazione snapshot in corso…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Errore</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Esci</translation>
    </message>
    <message>
        <source>Date range</source>
        <translation>Intervallo di date</translation>
    </message>
    <message>
        <source>Main app</source>
        <translation>Finestra principale</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Cartelle</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sì</translation>
    </message>
    <message>
        <source>This shared folder is already in sync with your computer.</source>
        <translation>Questa cartella condivisa è già sincronizzata con il tuo computer.</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Nome utente</translation>
    </message>
    <message>
        <source>Enable SSL data transmission encryption</source>
        <translation>Attiva la crittografia SSL per la trasmissione dei dati</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>Giorno</translation>
    </message>
    <message>
        <source>Keep files on the server when they are deleted locally</source>
        <translation>Mantieni i file sul server quando vengono eliminati in locale</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>Remoto</translation>
    </message>
    <message>
        <source>Version Explorer</source>
        <translation>Esplora versioni</translation>
    </message>
    <message>
        <source>Set when the backup runs.</source>
        <translation>Imposta quando eseguire il backup.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Applica</translation>
    </message>
    <message>
        <source>One-time password required. Please log in to BHM to configure your one-time password.</source>
        <translation>È richiesta una password monouso. Accedi a BHM per configurare la tua password monouso.</translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation>Parola chiave</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Non ora</translation>
    </message>
    <message>
        <source>Excluded paths</source>
        <translation>Percorsi esclusi</translation>
    </message>
    <message>
        <source>You do not have read-write privilege to the following folders:</source>
        <translation>Non hai i privilegi di lettura e scrittura per le cartelle seguenti:</translation>
    </message>
    <message>
        <source>Failed to update the backup plan.</source>
        <translation>Impossibile aggiornare il piano di backup.</translation>
    </message>
    <message>
        <source>Backup times</source>
        <translation>Numero di backup</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aggiorna</translation>
    </message>
    <message>
        <source>Your user account has been disabled or has insufficient user privileges.</source>
        <translation>Il tuo account utente è stato disattivato o non dispone di privilegi sufficienti.</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Mese</translation>
    </message>
    <message>
        <source>Equal to</source>
        <translation>Uguale a</translation>
    </message>
    <message>
        <source>Larkspan Backup is ready.</source>
        <translation>Larkspan Backup è pronto.</translation>
    </message>
    <message>
        <source>Failed to back up the following paths:</source>
        <translation>Impossibile eseguire il backup dei percorsi seguenti:</translation>
    </message>
    <message>
        <source>Larkspan Backup</source>
        <translation>Larkspan Backup</translation>
    </message>
    <message>
        <source>The SSL certificate has been changed. This may mean that the Brackenhold&apos;s certificate has been changed, or someone may be trying to intercept your connection.</source>
        <translation>Il certificato SSL è cambiato. Il certificato del Brackenhold potrebbe essere stato sostituito, oppure qualcuno potrebbe tentare di intercettare la tua connessione.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fine</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>Mar</translation>
    </message>
    <message>
        <source>Database error occurs, please try again.</source>
        <translation>Si è verificato un errore del database. Riprova.</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Connessione</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>Gio</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Non riuscito</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Impostazioni</translation>
    </message>
    <message>
        <source>Untrusted SSL certificate</source>
        <translation>Certificato SSL non attendibile</translation>
    </message>
    <message>
        <source>January</source>
        <translation>Gennaio</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>Mer</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Martedì</translation>
    </message>
    <message>
        <source>Backing up %1</source>
        <translation>Backup di %1 in corso</translation>
    </message>
    <message>
        <source>Applying settings.....</source>
        <translation>Applicazione delle impostazioni...</translation>
    </message>
    <message>
        <source>Choose source folders</source>
        <translation>Scegli le cartelle di origine</translation>
    </message>
    <message>
        <source>Add new folder</source>
        <translation>Aggiungi nuova cartella</translation>
    </message>
    <message>
        <source>time(s)</source>
        <translation>volta/e</translation>
    </message>
    <message>
        <source>Recent activities</source>
        <translation>Attività recenti</translation>
    </message>
    <message>
        <source>Shared folder quota limit reached.</source>
        <translation>Raggiunto il limite di quota della cartella condivisa.</translation>
    </message>
    <message>
        <source>The connection information is incorrect. Please check your IP address, username and password. If you are connecting to a different server or have reinstalled Larkspan Server, please unlink and create a new task.</source>
        <translation>Le informazioni di connessione non sono corrette. Controlla indirizzo IP, nome utente e password. Se ti connetti a un altro server o hai reinstallato Larkspan Server, scollega il computer e crea una nuova attività.</translation>
    </message>
    <message>
        <source>Please upgrade Larkspan Backup.</source>
        <translation>Aggiorna Larkspan Backup.</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Opzioni</translation>
    </message>
    <message>
        <source>No data</source>
        <translation>Nessun dato</translation>
    </message>
    <message>
        <source>Your user account does not have sync privileges.</source>
        <translation>Il tuo account utente non dispone dei privilegi di sincronizzazione.</translation>
    </message>
    <message>
        <source>December</source>
        <translation>Dicembre</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Avanti</translation>
    </message>
    <message>
        <source>Choose the folders to back up</source>
        <translation>Scegli le cartelle di cui eseguire il backup</translation>
    </message>
    <message>
        <source>First run at</source>
        <translation>Prima esecuzione alle</translation>
    </message>
    <message>
        <source>Authentication error</source>
        <translation>Errore di autenticazione</translation>
    </message>
    <message>
        <source>Account does not have privileges.</source>
        <translation>L&apos;account non dispone dei privilegi necessari.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Unlinking...</source>
        <translation>Scollegamento in corso...</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Sabato</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>In pausa</translation>
    </message>
    <message>
        <source>Sync folder on the server has been re-enabled. Please remove this task and create a new one.</source>
        <translation>La cartella di sincronizzazione sul server è stata riattivata. Rimuovi questa attività e creane una nuova.</translation>
    </message>
    <message>
        <source>Please upgrade your Larkspan Server package.</source>
        <translation>Aggiorna il pacchetto Larkspan Server.</translation>
    </message>
    <message>
        <source>Invalid port number.</source>
        <translation>Numero di porta non valido.</translation>
    </message>
    <message>
        <source>Automatic setup key configured</source>
        <translation>Chiave di configurazione automatica impostata</translation>
    </message>
    <message>
        <source>May</source>
        <translation>Maggio</translation>
    </message>
    <message>
        <source>You do not have the write privilege to this folder. Please select a different folder.</source>
        <translation>Non hai il privilegio di scrittura per questa cartella. Seleziona un&apos;altra cartella.</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Tipo</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>Questa cartella non esiste.</translation>
    </message>
    <message>
        <source>Maximum file size</source>
        <translation>Dimensione massima dei file</translation>
    </message>
    <message>
        <source>March</source>
        <translation>Marzo</translation>
    </message>
    <message>
        <source>Available storage for Larkspan Server on NAS under 2GB, please remove the files on your NAS and restart Larkspan services.</source>
        <translation>Lo spazio disponibile per Larkspan Server sul NAS è inferiore a 2 GB. Rimuovi alcuni file dal NAS e riavvia i servizi Larkspan.</translation>
    </message>
    <message>
        <source>Failed to back up %1 due to insufficient privileges or disk space.</source>
        <translation>Impossibile eseguire il backup di %1: privilegi o spazio su disco insufficienti.</translation>
    </message>
    <message>
        <source>SSL certificate has been changed.</source>
        <translation>Il certificato SSL è cambiato.</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Domain name or Fernlink ID</source>
        <translation>Nome di dominio o ID Fernlink</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Informazioni</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Venerdì</translation>
    </message>
    <message>
        <source>Out of space</source>
        <translation>Spazio esaurito</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>Personalizza</translation>
    </message>
    <message>
        <source>Backup completed.</source>
        <translation>Backup completato.</translation>
    </message>
    <message>
        <source>February</source>
        <translation>Febbraio</translation>
    </message>
    <message>
        <source>Last backup:</source>
        <translation>Ultimo backup:</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>Caricamento in corso...</translation>
    </message>
    <message>
        <source>Backup plan</source>
        <translation>Piano di backup</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>Ven</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Dal</translation>
    </message>
    <message>
        <source>Backup mode</source>
        <translation>Modalità di backup</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Caricamento...</translation>
    </message>
    <message>
        <source>Back up the folders of this computer to your NAS, with every version kept.</source>
        <translation>Esegui il backup delle cartelle di questo computer sul tuo NAS, conservando ogni versione.</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>Sab</translation>
    </message>
    <message>
        <source>Synchronization folder is unmounted.</source>
        <translation>La cartella di sincronizzazione non è montata.</translation>
    </message>
    <message>
        <source>You have read only access to this shared folder. This means you will be able to receive the latest files on Larkspan Server, but the modifications you make will not be uploaded.</source>
        <translation>Hai accesso in sola lettura a questa cartella condivisa. Riceverai i file più recenti da Larkspan Server, ma le modifiche che apporti non verranno caricate.</translation>
    </message>
    <message>
        <source>Backup days</source>
        <translation>Giorni di backup</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Completato</translation>
    </message>
    <message>
        <source>Hide removed files</source>
        <translation>Nascondi file eliminati</translation>
    </message>
    <message>
        <source>Start a backup now?</source>
        <translation>Avviare un backup adesso?</translation>
    </message>
    <message>
        <source>Unlinking will reset all your backup settings. Are you sure you want to continue?</source>
        <translation>Scollegando il computer verranno reimpostate tutte le impostazioni di backup. Vuoi continuare?</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>Lunedì</translation>
    </message>
    <message>
        <source>Backup rules</source>
        <translation>Regole di backup</translation>
    </message>
    <message>
        <source>One-time password incorrect.</source>
        <translation>Password monouso non corretta.</translation>
    </message>
    <message>
        <source>Next %1 pages</source>
        <translation>%1 pagine successive</translation>
    </message>
    <message>
        <source>Backup destination is read-only.</source>
        <translation>La destinazione del backup è di sola lettura.</translation>
    </message>
    <message>
        <source>Manual proxy settings</source>
        <translation>Impostazioni proxy manuali</translation>
    </message>
    <message>
        <source>Scheduled backup</source>
        <translation>Backup pianificato</translation>
    </message>
    <message>
        <source>September</source>
        <translation>Settembre</translation>
    </message>
    <message>
        <source>An error occurred (error code: %1). Please contact Quillmar Online Support for help.</source>
        <translation>Si è verificato un errore (codice di errore: %1). Contatta il supporto online di Quillmar.</translation>
    </message>
    <message>
        <source>Next backup:</source>
        <translation>Prossimo backup:</translation>
    </message>
    <message>
        <source>Please choose at least one day.</source>
        <translation>Scegli almeno un giorno.</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>Lun</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>Data e ora</translation>
    </message>
    <message>
        <source>Server user home service is disabled</source>
        <translation>Il servizio delle cartelle home degli utenti è disattivato sul server</translation>
    </message>
    <message>
        <source>Status abnormal</source>
        <translation>Stato anomalo</translation>
    </message>
    <message>
        <source>Failed to connect to the Fernlink server. Please check your network settings.</source>
        <translation>Impossibile connettersi al server Fernlink. Controlla le impostazioni di rete.</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Cerca</translation>
    </message>
    <message>
        <source>Invalid Fernlink ID, or Larkspan has not been enabled in Fernlink settings.</source>
        <translation>ID Fernlink non valido, oppure Larkspan non è attivato nelle impostazioni di Fernlink.</translation>
    </message>
    <message>
        <source>Manual backup</source>
        <translation>Backup manuale</translation>
    </message>
    <message>
        <source>April</source>
        <translation>Aprile</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Versione</translation>
    </message>
    <message>
        <source>Finishing the automatic setup...</source>
        <translation>Completamento della configurazione automatica...</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Cartella</translation>
    </message>
    <message>
        <source>The account differs from the one of the existing tasks.</source>
        <translation>L&apos;account è diverso da quello delle attività esistenti.</translation>
    </message>
    <message>
        <source>Backup cancelled</source>
        <translation>Backup annullato</translation>
    </message>
    <message>
        <source>November</source>
        <translation>Novembre</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Percorso</translation>
    </message>
    <message>
        <source>Backing up...</source>
        <translation>Backup in corso...</translation>
    </message>
    <message>
        <source>Testing connection...</source>
        <translation>Verifica della connessione...</translation>
    </message>
    <message>
        <source>Run a backup that was missed while the computer was off.</source>
        <translation>Esegui un backup saltato mentre il computer era spento.</translation>
    </message>
    <message>
        <source>No shared folder available for backup.</source>
        <translation>Nessuna cartella condivisa disponibile per il backup.</translation>
    </message>
    <message>
        <source>The folders you choose are backed up to your NAS.</source>
        <translation>Il backup delle cartelle scelte viene eseguito sul tuo NAS.</translation>
    </message>
    <message>
        <source>Run every</source>
        <translation>Esegui ogni</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filtro</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Initialization failed.</source>
        <translation>Inizializzazione non riuscita.</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Guida</translation>
    </message>
    <message>
        <source>Unlink</source>
        <translation>Scollega</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Ieri</translation>
    </message>
    <message>
        <source>Use a black and white tray icon</source>
        <translation>Usa un&apos;icona in bianco e nero nell&apos;area di notifica</translation>
    </message>
    <message>
        <source>Copyright %1 Larkspan Backup developers. All rights reserved.</source>
        <translation>Copyright %1 Gli sviluppatori di Larkspan Backup. Tutti i diritti riservati.</translation>
    </message>
    <message>
        <source>Computer name</source>
        <translation>Nome del computer</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Connessione in corso</translation>
    </message>
    <message>
        <source>Larkspan Backup is initializing...</source>
        <translation>Inizializzazione di Larkspan Backup...</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Riprendi</translation>
    </message>
    <message>
        <source>Stop the backup?</source>
        <translation>Interrompere il backup?</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Download in corso</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continua</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Al</translation>
    </message>
    <message>
        <source>User name should not be empty.</source>
        <translation>Il nome utente non può essere vuoto.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nome</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Dimensione</translation>
    </message>
    <message>
        <source>%1 upgrade failed (error code: %2).</source>
        <translation>Aggiornamento di %1 non riuscito (codice di errore: %2).</translation>
    </message>
    <message>
        <source>Enter your one-time password</source>
        <translation>Inserisci la password monouso</translation>
    </message>
    <message>
        <source>Failed to load information. Please try again.</source>
        <translation>Impossibile caricare le informazioni. Riprova.</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>Minuto</translation>
    </message>
    <message>
        <source>Back up now</source>
        <translation>Esegui backup ora</translation>
    </message>
    <message>
        <source>hour(s)</source>
        <translation>ora/e</translation>
    </message>
    <message>
        <source>Please restart %1 to apply the new language settings.</source>
        <translation>Riavvia %1 per applicare la nuova lingua.</translation>
    </message>
    <message>
        <source>Weekend</source>
        <translation>Fine settimana</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>Prima pagina</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Avanzate</translation>
    </message>
    <message>
        <source>An unknown issue has occurred, please restart Larkspan Backup.</source>
        <translation>Si è verificato un problema sconosciuto. Riavvia Larkspan Backup.</translation>
    </message>
    <message>
        <source>Shut down after the backup</source>
        <translation>Spegni al termine del backup</translation>
    </message>
    <message>
        <source>Start Larkspan Backup when I log in</source>
        <translation>Avvia Larkspan Backup all&apos;accesso</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informazioni</translation>
    </message>
    <message>
        <source>Start now</source>
        <translation>Inizia ora</translation>
    </message>
    <message>
        <source>Maximum retries reached.</source>
        <translation>Raggiunto il numero massimo di tentativi.</translation>
    </message>
    <message>
        <source>Proxy server IP/port should not be empty.</source>
        <translation>L&apos;indirizzo IP e la porta del server proxy non possono essere vuoti.</translation>
    </message>
    <message>
        <source>Files that match these rules are not backed up.</source>
        <translation>I file che corrispondono a queste regole non vengono inclusi nel backup.</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Oggi</translation>
    </message>
    <message>
        <source>SSL warning</source>
        <translation>Avviso SSL</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Seleziona</translation>
    </message>
    <message>
        <source>Access from your current IP address is denied.</source>
        <translation>L&apos;accesso dal tuo indirizzo IP attuale è negato.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Indietro</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reimposta</translation>
    </message>
    <message>
        <source>Back up from a folder you can only read</source>
        <translation>Esegui il backup da una cartella di sola lettura</translation>
    </message>
    <message>
        <source>The SSL certificate of the Brackenhold is not trusted. This may mean that it is a self-signed certificate, or someone may be trying to intercept your connection.</source>
        <translation>Il certificato SSL del Brackenhold non è attendibile. Potrebbe trattarsi di un certificato autofirmato, oppure qualcuno potrebbe tentare di intercettare la tua connessione.</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Stato</translation>
    </message>
    <message>
        <source>Server shared folder is unmounted</source>
        <translation>La cartella condivisa del server non è montata</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>Qualsiasi</translation>
    </message>
    <message>
        <source>Processing %1 file(s)...</source>
        <translation>Elaborazione di %1 file...</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Ripristina</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Ricerca in corso...</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Giovedì</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>Domenica</translation>
    </message>
    <message>
        <source>Run missed backups</source>
        <translation>Esegui i backup saltati</translation>
    </message>
    <message>
        <source>Local folder missing.</source>
        <translation>Cartella locale mancante.</translation>
    </message>
    <message>
        <source>Search for Quillmar NAS in LAN.</source>
        <translation>Cerca NAS Quillmar nella rete locale (LAN).</translation>
    </message>
    <message>
        <source>File path</source>
        <translation>Percorso del file</translation>
    </message>
    <message>
        <source>Shutting down needs administrator privileges.</source>
        <translation>Per spegnere il computer sono necessari privilegi di amministratore.</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>Ora</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>Mese precedente</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Indirizzo</translation>
    </message>
    <message>
        <source>User quota limit reached.</source>
        <translation>Raggiunto il limite della quota utente.</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Riepilogo</translation>
    </message>
    <message>
        <source>Backup data to:</source>
        <translation>Esegui il backup dei dati in:</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>Operazione</translation>
    </message>
    <message>
        <source>One-time password required.</source>
        <translation>È richiesta una password monouso.</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Bloccato</translation>
    </message>
    <message>
        <source>Remote folder is disabled or is non-existent</source>
        <translation>La cartella remota è disattivata o non esiste</translation>
    </message>
    <message>
        <source>Authentication error. Remote folder list could not be accessed.</source>
        <translation>Errore di autenticazione. Impossibile accedere all&apos;elenco delle cartelle remote.</translation>
    </message>
    <message>
        <source>July</source>
        <translation>Luglio</translation>
    </message>
    <message>
        <source>Less than</source>
        <translation>Minore di</translation>
    </message>
    <message>
        <source>Double-click to edit</source>
        <translation>Fai doppio clic per modificare</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Aggiornamento in corso...</translation>
    </message>
    <message>
        <source>Server mismatched. Please correct your server address, or unlink and start a new connection.</source>
        <translation>Il server non corrisponde. Correggi l&apos;indirizzo del server, oppure scollega il computer e crea una nuova connessione.</translation>
    </message>
    <message>
        <source>October</source>
        <translation>Ottobre</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>Mese successivo</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>Adesso</translation>
    </message>
    <message>
        <source>About Larkspan Backup</source>
        <translation>Informazioni su Larkspan Backup</translation>
    </message>
    <message>
        <source>Account does not have write privileges.</source>
        <translation>L&apos;account non dispone dei privilegi di scrittura.</translation>
    </message>
    <message>
        <source>Clean up</source>
        <translation>Pulisci</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>Dom</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>Ultima pagina</translation>
    </message>
    <message>
        <source>Backup done</source>
        <translation>Backup eseguito</translation>
    </message>
    <message>
        <source>Choose a backup mode</source>
        <translation>Scegli una modalità di backup</translation>
    </message>
    <message>
        <source>Show a desktop notification when a backup ends</source>
        <translation>Mostra una notifica sul desktop al termine di ogni backup</translation>
    </message>
    <message>
        <source>Read only</source>
        <translation>Sola lettura</translation>
    </message>
    <message>
        <source>Dialog box</source>
        <translation>Finestra di dialogo</translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation>Destinazione del backup</translation>
    </message>
    <message>
        <source>Select backup source:</source>
        <translation>Seleziona l&apos;origine del backup:</translation>
    </message>
    <message>
        <source>Not yet selected</source>
        <translation>Nessuna selezione</translation>
    </message>
    <message>
        <source>%1 changes</source>
        <translation>%1 modifiche</translation>
    </message>
    <message>
        <source>Created date</source>
        <translation>Data di creazione</translation>
    </message>
    <message>
        <source>Modified Date</source>
        <translation>Data di modifica</translation>
    </message>
    <message>
        <source>Before you proceed, please make sure you have installed Larkspan Server in Parcel Hall on your Quillmar NAS.</source>
        <translation>Prima di continuare, assicurati di aver installato Larkspan Server da Parcel Hall sul tuo NAS Quillmar.</translation>
    </message>
    <message>
        <source>%1 item</source>
        <translation>%1 elemento</translation>
    </message>
    <message>
        <source>%1 files restored</source>
        <translation>%1 file ripristinati</translation>
    </message>
    <message>
        <source>%1 file restored</source>
        <translation>%1 file ripristinato</translation>
    </message>
    <message>
        <source>%1 local files kept under conflict names</source>
        <translation>%1 file locali conservati come copie in conflitto</translation>
    </message>
    <message>
        <source>%1 local file kept under a conflict name</source>
        <translation>%1 file locale conservato come copia in conflitto</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Apri cartella</translation>
    </message>
    <message>
        <source>No permission to write to this folder.</source>
        <translation>Non hai l’autorizzazione per scrivere in questa cartella.</translation>
    </message>
    <message>
        <source>%1 files already up to date</source>
        <translation>%1 file già aggiornati</translation>
    </message>
    <message>
        <source>%1 file already up to date</source>
        <translation>%1 file già aggiornato</translation>
    </message>
    <message>
        <source>The server at %1 is not a Quillmar NAS with Larkspan Server. Please check the address and the port.</source>
        <translation>Il server all&apos;indirizzo %1 non è un NAS Quillmar con Larkspan Server. Controlla l&apos;indirizzo e la porta.</translation>
    </message>
    <message>
        <source>Issued to: %1</source>
        <translation>Rilasciato a: %1</translation>
    </message>
    <message>
        <source>SHA-256 fingerprint: %1</source>
        <translation>Impronta digitale SHA-256: %1</translation>
    </message>
    <message>
        <source>Compare the fingerprint with the one your NAS shows before you continue.</source>
        <translation>Prima di continuare, confronta l&apos;impronta digitale con quella mostrata dal tuo NAS.</translation>
    </message>
    <message>
        <source>Files deleted on this computer</source>
        <translation>File eliminati su questo computer</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
</context>
</TS>
