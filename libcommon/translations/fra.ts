<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>global</name>
    <message>
        <source>Progress</source>
        <translation>Progression</translation>
    </message>
    <message>
        <source>June</source>
        <translation>Juin</translation>
    </message>
    <message>
        <source>Add file name</source>
        <translation>Ajouter un nom de fichier</translation>
    </message>
    <message>
        <source>Connection failed. Please check your network settings and try again.</source>
        <translation>Échec de la connexion. Vérifiez vos paramètres réseau et réessayez.</translation>
    </message>
    <message>
        <source>Weekdays</source>
        <translation>Jours de semaine</translation>
    </message>
    <message>
        <source>Your user quota limit has been reached.</source>
        <translation>Vous avez atteint la limite de votre quota utilisateur.</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>En attente</translation>
    </message>
    <message>
        <source>Previous %1 pages</source>
        <translation>%1 pages précédentes</translation>
    </message>
    <message>
        <source>Connection to your Quillmar NAS cannot be established in your network environment. Please make sure Fernlink relay service has been enabled on your Quillmar NAS.</source>
        <translation>Impossible d&apos;établir une connexion à votre NAS Quillmar dans votre environnement réseau. Assurez-vous que le service de relais Fernlink est activé sur votre NAS Quillmar.</translation>
    </message>
    <message>
        <source>Files larger than this size are not backed up.</source>
        <translation>Les fichiers plus volumineux ne sont pas sauvegardés.</translation>
    </message>
    <message>
        <source>Please confirm the settings below.</source>
        <translation>Veuillez confirmer les paramètres ci-dessous.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Langue</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>Semaine</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Préparation</translation>
    </message>
    <message>
        <source>The password of this account has expired. Please contact the system administrator.</source>
        <translation>Le mot de passe de ce compte a expiré. Contactez l&apos;administrateur système.</translation>
    </message>
    <message>
        <source>The computer will shut down after the backup. Continue?</source>
        <translation>L&apos;ordinateur s&apos;éteindra après la sauvegarde. Continuer&#xa0;?</translation>
    </message>
    <message>
        <source>A new version of Larkspan Backup is available. Click here to update.</source>
        <translation>Une nouvelle version de Larkspan Backup est disponible. Cliquez ici pour la mettre à jour.</translation>
    </message>
    <message>
        <source>User account information is unavailable.</source>
        <translation>Les informations du compte utilisateur ne sont pas disponibles.</translation>
    </message>
    <message>
        <source>Choose how your files are backed up.</source>
        <translation>Choisissez comment vos fichiers sont sauvegardés.</translation>
    </message>
    <message>
        <source>Once a day</source>
        <translation>Une fois par jour</translation>
    </message>
    <message>
        <source>Browse versions</source>
        <translation>Parcourir les versions</translation>
    </message>
    <message>
        <source>Invalid username/password or insufficient user privilege.</source>
        <translation>Nom d&apos;utilisateur ou mot de passe incorrect, ou privilèges utilisateur insuffisants.</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Suspendre</translation>
    </message>
    <message>
        <source>Real-time backup</source>
        <translation>Sauvegarde en temps réel</translation>
    </message>
    <message>
        <source>Last week</source>
        <translation>Semaine dernière</translation>
    </message>
    <message>
        <source>Last uploaded:</source>
        <translation>Dernier envoi&#xa0;:</translation>
    </message>
    <message>
        <source>Show removed files</source>
        <translation>Afficher les fichiers supprimés</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Langue du système</translation>
    </message>
    <message>
        <source>Greater than</source>
        <translation>Supérieure à</translation>
    </message>
    <message>
        <source>Automatic setup failed.</source>
        <translation>Échec de la configuration automatique.</translation>
    </message>
    <message>
        <source>Backup status</source>
        <translation>État de la sauvegarde</translation>
    </message>
    <message>
        <source>Checking username and password...</source>
        <translation>Vérification du nom d&apos;utilisateur et du mot de passe...</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>Aucun proxy</translation>
    </message>
    <message>
        <source>Your files, backed up as you work</source>
        <translation>Vos fichiers sauvegardés en continu</translation>
    </message>
    <message>
        <source>Proxy server requires authentication</source>
        <translation>Le serveur proxy exige une authentification</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>Calendrier</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>Local</translation>
    </message>
    <message>
        <source>This directory cannot be synced because one of the subfolders in this directory is being used in an existing sync task. Please select a different folder.</source>
        <translation>Ce répertoire ne peut pas être synchronisé, car l&apos;un de ses sous-dossiers est déjà utilisé par une tâche de synchronisation existante. Sélectionnez un autre dossier.</translation>
    </message>
    <message>
        <source>Failed to create the backup task.</source>
        <translation>Impossible de créer la tâche de sauvegarde.</translation>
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
        <translation>Erreur d&apos;authentification. Votre compte utilisateur a été désactivé.</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Mettre à jour</translation>
    </message>
    <message>
        <source>The target is being used by another backup task, please choose another path or change your computer name.</source>
        <translation>La cible est déjà utilisée par une autre tâche de sauvegarde. Choisissez un autre chemin ou modifiez le nom de votre ordinateur.</translation>
    </message>
    <message>
        <source>Connect your Quillmar NAS</source>
        <translation>Connecter votre NAS Quillmar</translation>
    </message>
    <message>
        <source>This folder is invalid. Please choose another folder to sync.</source>
        <translation>Ce dossier n&apos;est pas valide. Choisissez un autre dossier à synchroniser.</translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation>%1 éléments</translation>
    </message>
    <message>
        <source>Server incompatibility. Please align the version of Larkspan Backup and Larkspan Server.</source>
        <translation>Serveur incompatible. Utilisez des versions concordantes de Larkspan Backup et de Larkspan Server.</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Mercredi</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Télécharger</translation>
    </message>
    <message>
        <source>Continue anyway</source>
        <translation>Continuer quand même</translation>
    </message>
    <message>
        <source>Failed to update Larkspan database. Please restart or reinstall Larkspan Backup to resume syncing.</source>
        <translation>Impossible de mettre à jour la base de données Larkspan. Redémarrez ou réinstallez Larkspan Backup pour reprendre la synchronisation.</translation>
    </message>
    <message>
        <source>Link to your NAS and start backing up your data immediately.</source>
        <translation>Connectez-vous à votre NAS et commencez immédiatement à sauvegarder vos données.</translation>
    </message>
    <message>
        <source>Use system proxy settings</source>
        <translation>Utiliser les paramètres proxy du système</translation>
    </message>
    <message>
        <source>Files whose names begin with a point</source>
        <translation>Fichiers dont le nom commence par un point</translation>
    </message>
    <message>
        <source>0 means no limit</source>
        <translation>0 signifie sans limite</translation>
    </message>
    <message>
        <source>Every day</source>
        <translation>Tous les jours</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>Mois dernier</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Compte</translation>
    </message>
    <message>
        <source>Temporary files</source>
        <translation>Fichiers temporaires</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>August</source>
        <translation>Août</translation>
    </message>
    <message>
        <source>Do you wish to switch to Fernlink? Even when on the go, your data to be protected as long as you&apos;re online.</source>
        <translation>Voulez-vous passer à Fernlink&#xa0;? Même en déplacement, vos données restent protégées tant que vous êtes en ligne.</translation>
    </message>
    <message>
        <source>Taking snapshot…</source>
        <translation>Création de l&apos;instantané…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Date range</source>
        <translation>Période</translation>
    </message>
    <message>
        <source>Main app</source>
        <translation>Fenêtre principale</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Dossiers</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Oui</translation>
    </message>
    <message>
        <source>This shared folder is already in sync with your computer.</source>
        <translation>Ce dossier partagé est déjà synchronisé avec votre ordinateur.</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Nom d&apos;utilisateur</translation>
    </message>
    <message>
        <source>Enable SSL data transmission encryption</source>
        <translation>Activer le chiffrement SSL des données transmises</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>Jour</translation>
    </message>
    <message>
        <source>Keep files on the server when they are deleted locally</source>
        <translation>Conserver les fichiers sur le serveur lorsqu&apos;ils sont supprimés localement</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>Distant</translation>
    </message>
    <message>
        <source>Version Explorer</source>
        <translation>Explorateur de versions</translation>
    </message>
    <message>
        <source>Set when the backup runs.</source>
        <translation>Définissez quand la sauvegarde s&apos;exécute.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Appliquer</translation>
    </message>
    <message>
        <source>One-time password required. Please log in to BHM to configure your one-time password.</source>
        <translation>Mot de passe à usage unique requis. Connectez-vous à BHM pour configurer votre mot de passe à usage unique.</translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation>Mot-clé</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Pas maintenant</translation>
    </message>
    <message>
        <source>Excluded paths</source>
        <translation>Chemins exclus</translation>
    </message>
    <message>
        <source>You do not have read-write privilege to the following folders:</source>
        <translation>Vous n&apos;avez pas les droits de lecture et d&apos;écriture sur les dossiers suivants&#xa0;:</translation>
    </message>
    <message>
        <source>Failed to update the backup plan.</source>
        <translation>Impossible de mettre à jour le plan de sauvegarde.</translation>
    </message>
    <message>
        <source>Backup times</source>
        <translation>Nombre de sauvegardes</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Actualiser</translation>
    </message>
    <message>
        <source>Your user account has been disabled or has insufficient user privileges.</source>
        <translation>Votre compte utilisateur a été désactivé ou ne dispose pas de privilèges suffisants.</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Mois</translation>
    </message>
    <message>
        <source>Equal to</source>
        <translation>Égale à</translation>
    </message>
    <message>
        <source>Larkspan Backup is ready.</source>
        <translation>Larkspan Backup est prêt.</translation>
    </message>
    <message>
        <source>Failed to back up the following paths:</source>
        <translation>Impossible de sauvegarder les chemins suivants&#xa0;:</translation>
    </message>
    <message>
        <source>Larkspan Backup</source>
        <translation>Larkspan Backup</translation>
    </message>
    <message>
        <source>The SSL certificate has been changed. This may mean that the Brackenhold&apos;s certificate has been changed, or someone may be trying to intercept your connection.</source>
        <translation>Le certificat SSL a changé. Cela peut signifier que le certificat du Brackenhold a été modifié, ou que quelqu&apos;un tente d&apos;intercepter votre connexion.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Terminer</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>Mar</translation>
    </message>
    <message>
        <source>Database error occurs, please try again.</source>
        <translation>Une erreur de base de données s&apos;est produite. Veuillez réessayer.</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Connexion</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>Jeu</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Échec</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Untrusted SSL certificate</source>
        <translation>Certificat SSL non approuvé</translation>
    </message>
    <message>
        <source>January</source>
        <translation>Janvier</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>Mer</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Mardi</translation>
    </message>
    <message>
        <source>Backing up %1</source>
        <translation>Sauvegarde de %1</translation>
    </message>
    <message>
        <source>Applying settings.....</source>
        <translation>Application des paramètres...</translation>
    </message>
    <message>
        <source>Choose source folders</source>
        <translation>Choisir les dossiers source</translation>
    </message>
    <message>
        <source>Add new folder</source>
        <translation>Ajouter un nouveau dossier</translation>
    </message>
    <message>
        <source>time(s)</source>
        <translation>fois</translation>
    </message>
    <message>
        <source>Recent activities</source>
        <translation>Activités récentes</translation>
    </message>
    <message>
        <source>Shared folder quota limit reached.</source>
        <translation>Limite du quota du dossier partagé atteinte.</translation>
    </message>
    <message>
        <source>The connection information is incorrect. Please check your IP address, username and password. If you are connecting to a different server or have reinstalled Larkspan Server, please unlink and create a new task.</source>
        <translation>Les informations de connexion sont incorrectes. Vérifiez l&apos;adresse IP, le nom d&apos;utilisateur et le mot de passe. Si vous vous connectez à un autre serveur ou si vous avez réinstallé Larkspan Server, dissociez cet ordinateur et créez une nouvelle tâche.</translation>
    </message>
    <message>
        <source>Please upgrade Larkspan Backup.</source>
        <translation>Veuillez mettre à jour Larkspan Backup.</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>No data</source>
        <translation>Aucune donnée</translation>
    </message>
    <message>
        <source>Your user account does not have sync privileges.</source>
        <translation>Votre compte utilisateur ne dispose pas du privilège de synchronisation.</translation>
    </message>
    <message>
        <source>December</source>
        <translation>Décembre</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Choose the folders to back up</source>
        <translation>Choisir les dossiers à sauvegarder</translation>
    </message>
    <message>
        <source>First run at</source>
        <translation>Première exécution à</translation>
    </message>
    <message>
        <source>Authentication error</source>
        <translation>Erreur d&apos;authentification</translation>
    </message>
    <message>
        <source>Account does not have privileges.</source>
        <translation>Le compte ne dispose pas des privilèges nécessaires.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Fichier</translation>
    </message>
    <message>
        <source>Unlinking...</source>
        <translation>Dissociation...</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Samedi</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Suspendue</translation>
    </message>
    <message>
        <source>Sync folder on the server has been re-enabled. Please remove this task and create a new one.</source>
        <translation>Le dossier de synchronisation du serveur a été réactivé. Supprimez cette tâche et créez-en une nouvelle.</translation>
    </message>
    <message>
        <source>Please upgrade your Larkspan Server package.</source>
        <translation>Veuillez mettre à jour votre paquet Larkspan Server.</translation>
    </message>
    <message>
        <source>Invalid port number.</source>
        <translation>Numéro de port non valide.</translation>
    </message>
    <message>
        <source>Automatic setup key configured</source>
        <translation>Clé de configuration automatique configurée</translation>
    </message>
    <message>
        <source>May</source>
        <translation>Mai</translation>
    </message>
    <message>
        <source>You do not have the write privilege to this folder. Please select a different folder.</source>
        <translation>Vous n&apos;avez pas le droit d&apos;écriture sur ce dossier. Sélectionnez un autre dossier.</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>Ce dossier n&apos;existe pas.</translation>
    </message>
    <message>
        <source>Maximum file size</source>
        <translation>Taille de fichier maximale</translation>
    </message>
    <message>
        <source>March</source>
        <translation>Mars</translation>
    </message>
    <message>
        <source>Available storage for Larkspan Server on NAS under 2GB, please remove the files on your NAS and restart Larkspan services.</source>
        <translation>Il reste moins de 2 Go d&apos;espace pour Larkspan Server sur le NAS. Supprimez des fichiers de votre NAS et redémarrez les services Larkspan.</translation>
    </message>
    <message>
        <source>Failed to back up %1 due to insufficient privileges or disk space.</source>
        <translation>Impossible de sauvegarder %1&#xa0;: privilèges ou espace disque insuffisants.</translation>
    </message>
    <message>
        <source>SSL certificate has been changed.</source>
        <translation>Le certificat SSL a changé.</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Serveur</translation>
    </message>
    <message>
        <source>Domain name or Fernlink ID</source>
        <translation>Nom de domaine ou ID Fernlink</translation>
    </message>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Vendredi</translation>
    </message>
    <message>
        <source>Out of space</source>
        <translation>Espace insuffisant</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>Personnaliser</translation>
    </message>
    <message>
        <source>Backup completed.</source>
        <translation>Sauvegarde terminée.</translation>
    </message>
    <message>
        <source>February</source>
        <translation>Février</translation>
    </message>
    <message>
        <source>Last backup:</source>
        <translation>Dernière sauvegarde&#xa0;:</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>Envoi en cours...</translation>
    </message>
    <message>
        <source>Backup plan</source>
        <translation>Plan de sauvegarde</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>Ven</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Du</translation>
    </message>
    <message>
        <source>Backup mode</source>
        <translation>Mode de sauvegarde</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Chargement...</translation>
    </message>
    <message>
        <source>Back up the folders of this computer to your NAS, with every version kept.</source>
        <translation>Sauvegardez les dossiers de cet ordinateur sur votre NAS, en conservant chaque version.</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>Sam</translation>
    </message>
    <message>
        <source>Synchronization folder is unmounted.</source>
        <translation>Le dossier de synchronisation n&apos;est pas monté.</translation>
    </message>
    <message>
        <source>You have read only access to this shared folder. This means you will be able to receive the latest files on Larkspan Server, but the modifications you make will not be uploaded.</source>
        <translation>Vous n&apos;avez qu&apos;un accès en lecture à ce dossier partagé. Vous recevrez donc les fichiers les plus récents de Larkspan Server, mais vos modifications ne seront pas envoyées.</translation>
    </message>
    <message>
        <source>Backup days</source>
        <translation>Jours de sauvegarde</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Hide removed files</source>
        <translation>Masquer les fichiers supprimés</translation>
    </message>
    <message>
        <source>Start a backup now?</source>
        <translation>Lancer une sauvegarde maintenant&#xa0;?</translation>
    </message>
    <message>
        <source>Unlinking will reset all your backup settings. Are you sure you want to continue?</source>
        <translation>La dissociation réinitialise tous vos paramètres de sauvegarde. Voulez-vous vraiment continuer&#xa0;?</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>Lundi</translation>
    </message>
    <message>
        <source>Backup rules</source>
        <translation>Règles de sauvegarde</translation>
    </message>
    <message>
        <source>One-time password incorrect.</source>
        <translation>Mot de passe à usage unique incorrect.</translation>
    </message>
    <message>
        <source>Next %1 pages</source>
        <translation>%1 pages suivantes</translation>
    </message>
    <message>
        <source>Backup destination is read-only.</source>
        <translation>La destination de la sauvegarde est en lecture seule.</translation>
    </message>
    <message>
        <source>Manual proxy settings</source>
        <translation>Configuration manuelle du proxy</translation>
    </message>
    <message>
        <source>Scheduled backup</source>
        <translation>Sauvegarde planifiée</translation>
    </message>
    <message>
        <source>September</source>
        <translation>Septembre</translation>
    </message>
    <message>
        <source>An error occurred (error code: %1). Please contact Quillmar Online Support for help.</source>
        <translation>Une erreur s&apos;est produite (code d&apos;erreur&#xa0;: %1). Contactez l&apos;assistance en ligne de Quillmar.</translation>
    </message>
    <message>
        <source>Next backup:</source>
        <translation>Prochaine sauvegarde&#xa0;:</translation>
    </message>
    <message>
        <source>Please choose at least one day.</source>
        <translation>Choisissez au moins un jour.</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>Lun</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>Date et heure</translation>
    </message>
    <message>
        <source>Server user home service is disabled</source>
        <translation>Le service des dossiers personnels est désactivé sur le serveur</translation>
    </message>
    <message>
        <source>Status abnormal</source>
        <translation>État anormal</translation>
    </message>
    <message>
        <source>Failed to connect to the Fernlink server. Please check your network settings.</source>
        <translation>Impossible de se connecter au serveur Fernlink. Vérifiez vos paramètres réseau.</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Rechercher</translation>
    </message>
    <message>
        <source>Invalid Fernlink ID, or Larkspan has not been enabled in Fernlink settings.</source>
        <translation>ID Fernlink non valide, ou Larkspan n&apos;est pas activé dans les paramètres Fernlink.</translation>
    </message>
    <message>
        <source>Manual backup</source>
        <translation>Sauvegarde manuelle</translation>
    </message>
    <message>
        <source>April</source>
        <translation>Avril</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Finishing the automatic setup...</source>
        <translation>Finalisation de la configuration automatique...</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Dossier</translation>
    </message>
    <message>
        <source>The account differs from the one of the existing tasks.</source>
        <translation>Ce compte est différent de celui des tâches existantes.</translation>
    </message>
    <message>
        <source>Backup cancelled</source>
        <translation>Sauvegarde annulée</translation>
    </message>
    <message>
        <source>November</source>
        <translation>Novembre</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Chemin</translation>
    </message>
    <message>
        <source>Backing up...</source>
        <translation>Sauvegarde en cours...</translation>
    </message>
    <message>
        <source>Testing connection...</source>
        <translation>Test de la connexion...</translation>
    </message>
    <message>
        <source>Run a backup that was missed while the computer was off.</source>
        <translation>Exécuter une sauvegarde manquée pendant que l&apos;ordinateur était éteint.</translation>
    </message>
    <message>
        <source>No shared folder available for backup.</source>
        <translation>Aucun dossier partagé disponible pour la sauvegarde.</translation>
    </message>
    <message>
        <source>The folders you choose are backed up to your NAS.</source>
        <translation>Les dossiers choisis sont sauvegardés sur votre NAS.</translation>
    </message>
    <message>
        <source>Run every</source>
        <translation>Exécuter toutes les</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filtre</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Initialization failed.</source>
        <translation>Échec de l&apos;initialisation.</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <source>Unlink</source>
        <translation>Dissocier</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Hier</translation>
    </message>
    <message>
        <source>Use a black and white tray icon</source>
        <translation>Utiliser une icône noir et blanc dans la zone de notification</translation>
    </message>
    <message>
        <source>Copyright %1 Larkspan Backup developers. All rights reserved.</source>
        <translation>Copyright %1 Les développeurs de Larkspan Backup. Tous droits réservés.</translation>
    </message>
    <message>
        <source>Computer name</source>
        <translation>Nom de l&apos;ordinateur</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Connexion</translation>
    </message>
    <message>
        <source>Larkspan Backup is initializing...</source>
        <translation>Initialisation de Larkspan Backup...</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Reprendre</translation>
    </message>
    <message>
        <source>Stop the backup?</source>
        <translation>Arrêter la sauvegarde&#xa0;?</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Téléchargement</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Au</translation>
    </message>
    <message>
        <source>User name should not be empty.</source>
        <translation>Le nom d&apos;utilisateur ne peut pas être vide.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Taille</translation>
    </message>
    <message>
        <source>%1 upgrade failed (error code: %2).</source>
        <translation>Échec de la mise à jour de %1 (code d&apos;erreur&#xa0;: %2).</translation>
    </message>
    <message>
        <source>Enter your one-time password</source>
        <translation>Saisissez votre mot de passe à usage unique</translation>
    </message>
    <message>
        <source>Failed to load information. Please try again.</source>
        <translation>Impossible de charger les informations. Veuillez réessayer.</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>Minute</translation>
    </message>
    <message>
        <source>Back up now</source>
        <translation>Sauvegarder maintenant</translation>
    </message>
    <message>
        <source>hour(s)</source>
        <translation>heure(s)</translation>
    </message>
    <message>
        <source>Please restart %1 to apply the new language settings.</source>
        <translation>Redémarrez %1 pour appliquer la nouvelle langue.</translation>
    </message>
    <message>
        <source>Weekend</source>
        <translation>Week-end</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>Première page</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Avancé</translation>
    </message>
    <message>
        <source>An unknown issue has occurred, please restart Larkspan Backup.</source>
        <translation>Un problème inconnu s&apos;est produit. Redémarrez Larkspan Backup.</translation>
    </message>
    <message>
        <source>Shut down after the backup</source>
        <translation>Éteindre après la sauvegarde</translation>
    </message>
    <message>
        <source>Start Larkspan Backup when I log in</source>
        <translation>Démarrer Larkspan Backup à l&apos;ouverture de session</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informations</translation>
    </message>
    <message>
        <source>Start now</source>
        <translation>Commencer</translation>
    </message>
    <message>
        <source>Maximum retries reached.</source>
        <translation>Nombre maximal de tentatives atteint.</translation>
    </message>
    <message>
        <source>Proxy server IP/port should not be empty.</source>
        <translation>L&apos;adresse IP et le port du serveur proxy ne peuvent pas être vides.</translation>
    </message>
    <message>
        <source>Files that match these rules are not backed up.</source>
        <translation>Les fichiers correspondant à ces règles ne sont pas sauvegardés.</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Aujourd&apos;hui</translation>
    </message>
    <message>
        <source>SSL warning</source>
        <translation>Avertissement SSL</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Sélectionner</translation>
    </message>
    <message>
        <source>Access from your current IP address is denied.</source>
        <translation>L&apos;accès depuis votre adresse IP actuelle est refusé.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Précédent</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Réinitialiser</translation>
    </message>
    <message>
        <source>Back up from a folder you can only read</source>
        <translation>Sauvegarder depuis un dossier en lecture seule</translation>
    </message>
    <message>
        <source>The SSL certificate of the Brackenhold is not trusted. This may mean that it is a self-signed certificate, or someone may be trying to intercept your connection.</source>
        <translation>Le certificat SSL du Brackenhold n&apos;est pas approuvé. Il peut s&apos;agir d&apos;un certificat auto-signé, ou quelqu&apos;un tente peut-être d&apos;intercepter votre connexion.</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Server shared folder is unmounted</source>
        <translation>Le dossier partagé du serveur n&apos;est pas monté</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>Tous</translation>
    </message>
    <message>
        <source>Processing %1 file(s)...</source>
        <translation>Traitement de %1 fichier(s)...</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restaurer</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Recherche...</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Jeudi</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>Dimanche</translation>
    </message>
    <message>
        <source>Run missed backups</source>
        <translation>Exécuter les sauvegardes manquées</translation>
    </message>
    <message>
        <source>Local folder missing.</source>
        <translation>Dossier local introuvable.</translation>
    </message>
    <message>
        <source>Search for Quillmar NAS in LAN.</source>
        <translation>Rechercher un NAS Quillmar sur le réseau local (LAN).</translation>
    </message>
    <message>
        <source>File path</source>
        <translation>Chemin du fichier</translation>
    </message>
    <message>
        <source>Shutting down needs administrator privileges.</source>
        <translation>L&apos;arrêt de l&apos;ordinateur nécessite des privilèges d&apos;administrateur.</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>Heure</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>Mois précédent</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>User quota limit reached.</source>
        <translation>Limite du quota utilisateur atteinte.</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Récapitulatif</translation>
    </message>
    <message>
        <source>Backup data to:</source>
        <translation>Sauvegarder les données vers&#xa0;:</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>Opération</translation>
    </message>
    <message>
        <source>One-time password required.</source>
        <translation>Mot de passe à usage unique requis.</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Verrouillé</translation>
    </message>
    <message>
        <source>Remote folder is disabled or is non-existent</source>
        <translation>Le dossier distant est désactivé ou n&apos;existe pas</translation>
    </message>
    <message>
        <source>Authentication error. Remote folder list could not be accessed.</source>
        <translation>Erreur d&apos;authentification. Impossible d&apos;accéder à la liste des dossiers distants.</translation>
    </message>
    <message>
        <source>July</source>
        <translation>Juillet</translation>
    </message>
    <message>
        <source>Less than</source>
        <translation>Inférieure à</translation>
    </message>
    <message>
        <source>Double-click to edit</source>
        <translation>Double-cliquez pour modifier</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Mise à jour...</translation>
    </message>
    <message>
        <source>Server mismatched. Please correct your server address, or unlink and start a new connection.</source>
        <translation>Le serveur ne correspond pas. Corrigez l&apos;adresse du serveur, ou dissociez cet ordinateur et créez une nouvelle connexion.</translation>
    </message>
    <message>
        <source>October</source>
        <translation>Octobre</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>Mois suivant</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>Maintenant</translation>
    </message>
    <message>
        <source>About Larkspan Backup</source>
        <translation>À propos de Larkspan Backup</translation>
    </message>
    <message>
        <source>Account does not have write privileges.</source>
        <translation>Le compte ne dispose pas du droit d&apos;écriture.</translation>
    </message>
    <message>
        <source>Clean up</source>
        <translation>Nettoyer</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>Dim</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>Dernière page</translation>
    </message>
    <message>
        <source>Backup done</source>
        <translation>Sauvegarde effectuée</translation>
    </message>
    <message>
        <source>Choose a backup mode</source>
        <translation>Choisir un mode de sauvegarde</translation>
    </message>
    <message>
        <source>Show a desktop notification when a backup ends</source>
        <translation>Afficher une notification sur le bureau à la fin de chaque sauvegarde</translation>
    </message>
    <message>
        <source>Read only</source>
        <translation>Lecture seule</translation>
    </message>
    <message>
        <source>Dialog box</source>
        <translation>Boîte de dialogue</translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation>Destination de la sauvegarde</translation>
    </message>
    <message>
        <source>Select backup source:</source>
        <translation>Sélectionnez la source de la sauvegarde&#xa0;:</translation>
    </message>
    <message>
        <source>Not yet selected</source>
        <translation>Aucune sélection</translation>
    </message>
    <message>
        <source>%1 changes</source>
        <translation>%1 modifications</translation>
    </message>
    <message>
        <source>Created date</source>
        <translation>Date de création</translation>
    </message>
    <message>
        <source>Modified Date</source>
        <translation>Date de modification</translation>
    </message>
    <message>
        <source>Before you proceed, please make sure you have installed Larkspan Server in Parcel Hall on your Quillmar NAS.</source>
        <translation>Avant de continuer, veuillez vérifier que Larkspan Server est installé via Parcel Hall sur votre NAS Quillmar.</translation>
    </message>
    <message>
        <source>%1 item</source>
        <translation>%1 élément</translation>
    </message>
    <message>
        <source>%1 files restored</source>
        <translation>%1 fichiers restaurés</translation>
    </message>
    <message>
        <source>%1 file restored</source>
        <translation>%1 fichier restauré</translation>
    </message>
    <message>
        <source>%1 local files kept under conflict names</source>
        <translation>%1 fichiers locaux conservés comme copies en conflit</translation>
    </message>
    <message>
        <source>%1 local file kept under a conflict name</source>
        <translation>%1 fichier local conservé comme copie en conflit</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Ouvrir le dossier</translation>
    </message>
    <message>
        <source>No permission to write to this folder.</source>
        <translation>Vous n’avez pas l’autorisation d’écrire dans ce dossier.</translation>
    </message>
    <message>
        <source>%1 files already up to date</source>
        <translation>%1 fichiers déjà à jour</translation>
    </message>
    <message>
        <source>%1 file already up to date</source>
        <translation>%1 fichier déjà à jour</translation>
    </message>
    <message>
        <source>The server at %1 is not a Quillmar NAS with Larkspan Server. Please check the address and the port.</source>
        <translation>Le serveur situé à %1 n&apos;est pas un NAS Quillmar doté de Larkspan Server. Vérifiez l&apos;adresse et le port.</translation>
    </message>
    <message>
        <source>Issued to: %1</source>
        <translation>Délivré à : %1</translation>
    </message>
    <message>
        <source>SHA-256 fingerprint: %1</source>
        <translation>Empreinte SHA-256 : %1</translation>
    </message>
    <message>
        <source>Compare the fingerprint with the one your NAS shows before you continue.</source>
        <translation>Avant de continuer, comparez cette empreinte avec celle qu&apos;affiche votre NAS.</translation>
    </message>
    <message>
        <source>Files deleted on this computer</source>
        <translation>Fichiers supprimés sur cet ordinateur</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>Mo</translation>
    </message>
</context>
</TS>
