<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr_TR">
<context>
    <name>global</name>
    <message>
        <source>Progress</source>
        <translation>İlerleme</translation>
    </message>
    <message>
        <source>June</source>
        <translation>Haziran</translation>
    </message>
    <message>
        <source>Add file name</source>
        <translation>Dosya adı ekle</translation>
    </message>
    <message>
        <source>Connection failed. Please check your network settings and try again.</source>
        <translation>Bağlantı kurulamadı. Ağ ayarlarınızı denetleyip yeniden deneyin.</translation>
    </message>
    <message>
        <source>Weekdays</source>
        <translation>Hafta içi</translation>
    </message>
    <message>
        <source>Your user quota limit has been reached.</source>
        <translation>Kullanıcı kotanızın sınırına ulaşıldı.</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Bekliyor</translation>
    </message>
    <message>
        <source>Previous %1 pages</source>
        <translation>Önceki %1 sayfa</translation>
    </message>
    <message>
        <source>Connection to your Quillmar NAS cannot be established in your network environment. Please make sure Fernlink relay service has been enabled on your Quillmar NAS.</source>
        <translation>Bulunduğunuz ağ ortamında Quillmar NAS cihazınıza bağlantı kurulamıyor. Quillmar NAS cihazınızda Fernlink aktarma hizmetinin etkin olduğundan emin olun.</translation>
    </message>
    <message>
        <source>Files larger than this size are not backed up.</source>
        <translation>Bu boyuttan büyük dosyalar yedeklenmez.</translation>
    </message>
    <message>
        <source>Please confirm the settings below.</source>
        <translation>Lütfen aşağıdaki ayarları onaylayın.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Hayır</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Dil</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>Hafta</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Hazırlanıyor</translation>
    </message>
    <message>
        <source>The password of this account has expired. Please contact the system administrator.</source>
        <translation>Bu hesabın parolasının süresi doldu. Lütfen sistem yöneticinize başvurun.</translation>
    </message>
    <message>
        <source>The computer will shut down after the backup. Continue?</source>
        <translation>Yedeklemeden sonra bilgisayar kapatılacak. Devam edilsin mi?</translation>
    </message>
    <message>
        <source>A new version of Larkspan Backup is available. Click here to update.</source>
        <translation>Larkspan Backup uygulamasının yeni bir sürümü var. Güncellemek için buraya tıklayın.</translation>
    </message>
    <message>
        <source>User account information is unavailable.</source>
        <translation>Kullanıcı hesabı bilgileri kullanılamıyor.</translation>
    </message>
    <message>
        <source>Choose how your files are backed up.</source>
        <translation>Dosyalarınızın nasıl yedekleneceğini seçin.</translation>
    </message>
    <message>
        <source>Once a day</source>
        <translation>Günde bir kez</translation>
    </message>
    <message>
        <source>Browse versions</source>
        <translation>Sürümlere göz at</translation>
    </message>
    <message>
        <source>Invalid username/password or insufficient user privilege.</source>
        <translation>Kullanıcı adı veya parola geçersiz ya da kullanıcı ayrıcalıkları yetersiz.</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Duraklat</translation>
    </message>
    <message>
        <source>Real-time backup</source>
        <translation>Gerçek zamanlı yedekleme</translation>
    </message>
    <message>
        <source>Last week</source>
        <translation>Geçen hafta</translation>
    </message>
    <message>
        <source>Last uploaded:</source>
        <translation>Son karşıya yükleme:</translation>
    </message>
    <message>
        <source>Show removed files</source>
        <translation>Silinen dosyaları göster</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Sistem varsayılanı</translation>
    </message>
    <message>
        <source>Greater than</source>
        <translation>Büyüktür</translation>
    </message>
    <message>
        <source>Automatic setup failed.</source>
        <translation>Otomatik kurulum başarısız oldu.</translation>
    </message>
    <message>
        <source>Backup status</source>
        <translation>Yedekleme durumu</translation>
    </message>
    <message>
        <source>Checking username and password...</source>
        <translation>Kullanıcı adı ve parola denetleniyor...</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>Proxy yok</translation>
    </message>
    <message>
        <source>Your files, backed up as you work</source>
        <translation>Siz çalışırken dosyalarınız yedeklenir</translation>
    </message>
    <message>
        <source>Proxy server requires authentication</source>
        <translation>Proxy sunucusu kimlik doğrulaması gerektiriyor</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>Takvim</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>Yerel</translation>
    </message>
    <message>
        <source>This directory cannot be synced because one of the subfolders in this directory is being used in an existing sync task. Please select a different folder.</source>
        <translation>Bu dizinin alt klasörlerinden biri mevcut bir eşitleme görevinde kullanıldığından bu dizin eşitlenemiyor. Lütfen başka bir klasör seçin.</translation>
    </message>
    <message>
        <source>Failed to create the backup task.</source>
        <translation>Yedekleme görevi oluşturulamadı.</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Bağlantı noktası</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Proxy sunucusu</translation>
    </message>
    <message>
        <source>Authentication error. Your user account has been disabled.</source>
        <translation>Kimlik doğrulama hatası. Kullanıcı hesabınız devre dışı bırakıldı.</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Yükselt</translation>
    </message>
    <message>
        <source>The target is being used by another backup task, please choose another path or change your computer name.</source>
        <translation>Hedef başka bir yedekleme görevi tarafından kullanılıyor. Lütfen başka bir yol seçin veya bilgisayarınızın adını değiştirin.</translation>
    </message>
    <message>
        <source>Connect your Quillmar NAS</source>
        <translation>Quillmar NAS cihazınıza bağlanın</translation>
    </message>
    <message>
        <source>This folder is invalid. Please choose another folder to sync.</source>
        <translation>Bu klasör geçersiz. Lütfen eşitlenecek başka bir klasör seçin.</translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation>%1 öğe</translation>
    </message>
    <message>
        <source>Server incompatibility. Please align the version of Larkspan Backup and Larkspan Server.</source>
        <translation>Sunucu uyumsuz. Lütfen Larkspan Backup ve Larkspan Server sürümlerini uyumlu hâle getirin.</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Çarşamba</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>İndir</translation>
    </message>
    <message>
        <source>Continue anyway</source>
        <translation>Yine de devam et</translation>
    </message>
    <message>
        <source>Failed to update Larkspan database. Please restart or reinstall Larkspan Backup to resume syncing.</source>
        <translation>Larkspan veritabanı güncelleştirilemedi. Eşitlemeyi sürdürmek için Larkspan Backup uygulamasını yeniden başlatın veya yeniden yükleyin.</translation>
    </message>
    <message>
        <source>Link to your NAS and start backing up your data immediately.</source>
        <translation>NAS cihazınıza bağlanın ve verilerinizi hemen yedeklemeye başlayın.</translation>
    </message>
    <message>
        <source>Use system proxy settings</source>
        <translation>Sistem proxy ayarlarını kullan</translation>
    </message>
    <message>
        <source>Files whose names begin with a point</source>
        <translation>Adı nokta ile başlayan dosyalar</translation>
    </message>
    <message>
        <source>0 means no limit</source>
        <translation>0 sınır yok demektir</translation>
    </message>
    <message>
        <source>Every day</source>
        <translation>Her gün</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>Geçen ay</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Hesap</translation>
    </message>
    <message>
        <source>Temporary files</source>
        <translation>Geçici dosyalar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message>
        <source>August</source>
        <translation>Ağustos</translation>
    </message>
    <message>
        <source>Do you wish to switch to Fernlink? Even when on the go, your data to be protected as long as you&apos;re online.</source>
        <translation>Fernlink&apos;e geçmek ister misiniz? Yoldayken bile çevrimiçi olduğunuz sürece verileriniz korunur.</translation>
    </message>
    <message>
        <source>Taking snapshot…</source>
        <translation>Anlık görüntü alınıyor…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Hata</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Çıkış</translation>
    </message>
    <message>
        <source>Date range</source>
        <translation>Tarih aralığı</translation>
    </message>
    <message>
        <source>Main app</source>
        <translation>Ana pencere</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Klasörler</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Evet</translation>
    </message>
    <message>
        <source>This shared folder is already in sync with your computer.</source>
        <translation>Bu paylaşılan klasör zaten bilgisayarınızla eşitleniyor.</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Kullanıcı adı</translation>
    </message>
    <message>
        <source>Enable SSL data transmission encryption</source>
        <translation>SSL ile veri aktarımı şifrelemesini etkinleştir</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>Gün</translation>
    </message>
    <message>
        <source>Keep files on the server when they are deleted locally</source>
        <translation>Dosyalar yerel olarak silindiğinde sunucuda tut</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>Uzak</translation>
    </message>
    <message>
        <source>Version Explorer</source>
        <translation>Sürüm Gezgini</translation>
    </message>
    <message>
        <source>Set when the backup runs.</source>
        <translation>Yedeklemenin ne zaman çalışacağını ayarlayın.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Uygula</translation>
    </message>
    <message>
        <source>One-time password required. Please log in to BHM to configure your one-time password.</source>
        <translation>Tek kullanımlık parola gerekiyor. Tek kullanımlık parolanızı yapılandırmak için lütfen BHM&apos;de oturum açın.</translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation>Anahtar sözcük</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Şimdi değil</translation>
    </message>
    <message>
        <source>Excluded paths</source>
        <translation>Hariç tutulan yollar</translation>
    </message>
    <message>
        <source>You do not have read-write privilege to the following folders:</source>
        <translation>Aşağıdaki klasörlerde okuma-yazma ayrıcalığınız yok:</translation>
    </message>
    <message>
        <source>Failed to update the backup plan.</source>
        <translation>Yedekleme planı güncelleştirilemedi.</translation>
    </message>
    <message>
        <source>Backup times</source>
        <translation>Yedekleme sayısı</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Yenile</translation>
    </message>
    <message>
        <source>Your user account has been disabled or has insufficient user privileges.</source>
        <translation>Kullanıcı hesabınız devre dışı bırakıldı veya kullanıcı ayrıcalıklarınız yetersiz.</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Ay</translation>
    </message>
    <message>
        <source>Equal to</source>
        <translation>Eşittir</translation>
    </message>
    <message>
        <source>Larkspan Backup is ready.</source>
        <translation>Larkspan Backup hazır.</translation>
    </message>
    <message>
        <source>Failed to back up the following paths:</source>
        <translation>Aşağıdaki yollar yedeklenemedi:</translation>
    </message>
    <message>
        <source>Larkspan Backup</source>
        <translation>Larkspan Backup</translation>
    </message>
    <message>
        <source>The SSL certificate has been changed. This may mean that the Brackenhold&apos;s certificate has been changed, or someone may be trying to intercept your connection.</source>
        <translation>SSL sertifikası değişti. Bu, Brackenhold sertifikasının değiştirildiği ya da birinin bağlantınızı ele geçirmeye çalıştığı anlamına gelebilir.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Tamam</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Bitti</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>Sal</translation>
    </message>
    <message>
        <source>Database error occurs, please try again.</source>
        <translation>Veritabanı hatası oluştu, lütfen yeniden deneyin.</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Bağlantı</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>Per</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Başarısız</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ayarlar</translation>
    </message>
    <message>
        <source>Untrusted SSL certificate</source>
        <translation>Güvenilmeyen SSL sertifikası</translation>
    </message>
    <message>
        <source>January</source>
        <translation>Ocak</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>Çar</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Salı</translation>
    </message>
    <message>
        <source>Backing up %1</source>
        <translation>%1 yedekleniyor</translation>
    </message>
    <message>
        <source>Applying settings.....</source>
        <translation>Ayarlar uygulanıyor...</translation>
    </message>
    <message>
        <source>Choose source folders</source>
        <translation>Kaynak klasörleri seçin</translation>
    </message>
    <message>
        <source>Add new folder</source>
        <translation>Yeni klasör ekle</translation>
    </message>
    <message>
        <source>time(s)</source>
        <translation>kez</translation>
    </message>
    <message>
        <source>Recent activities</source>
        <translation>Son etkinlikler</translation>
    </message>
    <message>
        <source>Shared folder quota limit reached.</source>
        <translation>Paylaşılan klasör kota sınırına ulaşıldı.</translation>
    </message>
    <message>
        <source>The connection information is incorrect. Please check your IP address, username and password. If you are connecting to a different server or have reinstalled Larkspan Server, please unlink and create a new task.</source>
        <translation>Bağlantı bilgileri hatalı. Lütfen IP adresinizi, kullanıcı adınızı ve parolanızı denetleyin. Farklı bir sunucuya bağlanıyorsanız veya Larkspan Server&apos;ı yeniden yüklediyseniz bağlantıyı kaldırıp yeni bir görev oluşturun.</translation>
    </message>
    <message>
        <source>Please upgrade Larkspan Backup.</source>
        <translation>Lütfen Larkspan Backup uygulamasını yükseltin.</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Seçenekler</translation>
    </message>
    <message>
        <source>No data</source>
        <translation>Veri yok</translation>
    </message>
    <message>
        <source>Your user account does not have sync privileges.</source>
        <translation>Kullanıcı hesabınızın eşitleme ayrıcalığı yok.</translation>
    </message>
    <message>
        <source>December</source>
        <translation>Aralık</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>İleri</translation>
    </message>
    <message>
        <source>Choose the folders to back up</source>
        <translation>Yedeklenecek klasörleri seçin</translation>
    </message>
    <message>
        <source>First run at</source>
        <translation>İlk çalışma saati</translation>
    </message>
    <message>
        <source>Authentication error</source>
        <translation>Kimlik doğrulama hatası</translation>
    </message>
    <message>
        <source>Account does not have privileges.</source>
        <translation>Hesabın ayrıcalıkları yok.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Dosya</translation>
    </message>
    <message>
        <source>Unlinking...</source>
        <translation>Bağlantı kaldırılıyor...</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Cumartesi</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Duraklatıldı</translation>
    </message>
    <message>
        <source>Sync folder on the server has been re-enabled. Please remove this task and create a new one.</source>
        <translation>Sunucudaki eşitleme klasörü yeniden etkinleştirildi. Lütfen bu görevi kaldırıp yeni bir görev oluşturun.</translation>
    </message>
    <message>
        <source>Please upgrade your Larkspan Server package.</source>
        <translation>Lütfen Larkspan Server paketinizi yükseltin.</translation>
    </message>
    <message>
        <source>Invalid port number.</source>
        <translation>Geçersiz bağlantı noktası numarası.</translation>
    </message>
    <message>
        <source>Automatic setup key configured</source>
        <translation>Otomatik kurulum anahtarı yapılandırıldı</translation>
    </message>
    <message>
        <source>May</source>
        <translation>Mayıs</translation>
    </message>
    <message>
        <source>You do not have the write privilege to this folder. Please select a different folder.</source>
        <translation>Bu klasöre yazma ayrıcalığınız yok. Lütfen başka bir klasör seçin.</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Tür</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>Bu klasör yok.</translation>
    </message>
    <message>
        <source>Maximum file size</source>
        <translation>En büyük dosya boyutu</translation>
    </message>
    <message>
        <source>March</source>
        <translation>Mart</translation>
    </message>
    <message>
        <source>Available storage for Larkspan Server on NAS under 2GB, please remove the files on your NAS and restart Larkspan services.</source>
        <translation>NAS üzerinde Larkspan Server için kullanılabilir depolama alanı 2 GB&apos;ın altında. Lütfen NAS cihazınızdaki dosyaları kaldırıp Larkspan hizmetlerini yeniden başlatın.</translation>
    </message>
    <message>
        <source>Failed to back up %1 due to insufficient privileges or disk space.</source>
        <translation>Yetersiz ayrıcalık veya disk alanı nedeniyle %1 yedeklenemedi.</translation>
    </message>
    <message>
        <source>SSL certificate has been changed.</source>
        <translation>SSL sertifikası değişti.</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Sunucu</translation>
    </message>
    <message>
        <source>Domain name or Fernlink ID</source>
        <translation>Etki alanı adı veya Fernlink kimliği</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Hakkında</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Cuma</translation>
    </message>
    <message>
        <source>Out of space</source>
        <translation>Yer kalmadı</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>Özelleştir</translation>
    </message>
    <message>
        <source>Backup completed.</source>
        <translation>Yedekleme tamamlandı.</translation>
    </message>
    <message>
        <source>February</source>
        <translation>Şubat</translation>
    </message>
    <message>
        <source>Last backup:</source>
        <translation>Son yedekleme:</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>Karşıya yükleniyor...</translation>
    </message>
    <message>
        <source>Backup plan</source>
        <translation>Yedekleme planı</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>Cum</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Başlangıç</translation>
    </message>
    <message>
        <source>Backup mode</source>
        <translation>Yedekleme modu</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Yükleniyor...</translation>
    </message>
    <message>
        <source>Back up the folders of this computer to your NAS, with every version kept.</source>
        <translation>Bu bilgisayarın klasörlerini her sürümünü saklayarak NAS cihazınıza yedekleyin.</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>Cmt</translation>
    </message>
    <message>
        <source>Synchronization folder is unmounted.</source>
        <translation>Eşitleme klasörü bağlı değil.</translation>
    </message>
    <message>
        <source>You have read only access to this shared folder. This means you will be able to receive the latest files on Larkspan Server, but the modifications you make will not be uploaded.</source>
        <translation>Bu paylaşılan klasöre yalnızca okuma erişiminiz var. Larkspan Server&apos;daki en yeni dosyaları alabilirsiniz, ancak yaptığınız değişiklikler karşıya yüklenmez.</translation>
    </message>
    <message>
        <source>Backup days</source>
        <translation>Yedekleme günleri</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Tamamlandı</translation>
    </message>
    <message>
        <source>Hide removed files</source>
        <translation>Silinen dosyaları gizle</translation>
    </message>
    <message>
        <source>Start a backup now?</source>
        <translation>Yedekleme şimdi başlatılsın mı?</translation>
    </message>
    <message>
        <source>Unlinking will reset all your backup settings. Are you sure you want to continue?</source>
        <translation>Bağlantıyı kaldırmak tüm yedekleme ayarlarınızı sıfırlar. Devam etmek istediğinizden emin misiniz?</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>Pazartesi</translation>
    </message>
    <message>
        <source>Backup rules</source>
        <translation>Yedekleme kuralları</translation>
    </message>
    <message>
        <source>One-time password incorrect.</source>
        <translation>Tek kullanımlık parola yanlış.</translation>
    </message>
    <message>
        <source>Next %1 pages</source>
        <translation>Sonraki %1 sayfa</translation>
    </message>
    <message>
        <source>Backup destination is read-only.</source>
        <translation>Yedekleme hedefi salt okunur.</translation>
    </message>
    <message>
        <source>Manual proxy settings</source>
        <translation>El ile proxy ayarları</translation>
    </message>
    <message>
        <source>Scheduled backup</source>
        <translation>Zamanlanmış yedekleme</translation>
    </message>
    <message>
        <source>September</source>
        <translation>Eylül</translation>
    </message>
    <message>
        <source>An error occurred (error code: %1). Please contact Quillmar Online Support for help.</source>
        <translation>Bir hata oluştu (hata kodu: %1). Yardım için lütfen Quillmar Çevrimiçi Destek ile iletişime geçin.</translation>
    </message>
    <message>
        <source>Next backup:</source>
        <translation>Sonraki yedekleme:</translation>
    </message>
    <message>
        <source>Please choose at least one day.</source>
        <translation>Lütfen en az bir gün seçin.</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>Pzt</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>Tarih ve saat</translation>
    </message>
    <message>
        <source>Server user home service is disabled</source>
        <translation>Sunucunun kullanıcı giriş klasörü hizmeti devre dışı</translation>
    </message>
    <message>
        <source>Status abnormal</source>
        <translation>Durum olağan dışı</translation>
    </message>
    <message>
        <source>Failed to connect to the Fernlink server. Please check your network settings.</source>
        <translation>Fernlink sunucusuna bağlanılamadı. Lütfen ağ ayarlarınızı denetleyin.</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Ara</translation>
    </message>
    <message>
        <source>Invalid Fernlink ID, or Larkspan has not been enabled in Fernlink settings.</source>
        <translation>Fernlink kimliği geçersiz veya Fernlink ayarlarında Larkspan etkinleştirilmemiş.</translation>
    </message>
    <message>
        <source>Manual backup</source>
        <translation>El ile yedekleme</translation>
    </message>
    <message>
        <source>April</source>
        <translation>Nisan</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Sürüm</translation>
    </message>
    <message>
        <source>Finishing the automatic setup...</source>
        <translation>Otomatik kurulum tamamlanıyor...</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Klasör</translation>
    </message>
    <message>
        <source>The account differs from the one of the existing tasks.</source>
        <translation>Hesap, mevcut görevlerin hesabından farklı.</translation>
    </message>
    <message>
        <source>Backup cancelled</source>
        <translation>Yedekleme iptal edildi</translation>
    </message>
    <message>
        <source>November</source>
        <translation>Kasım</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Yol</translation>
    </message>
    <message>
        <source>Backing up...</source>
        <translation>Yedekleniyor...</translation>
    </message>
    <message>
        <source>Testing connection...</source>
        <translation>Bağlantı sınanıyor...</translation>
    </message>
    <message>
        <source>Run a backup that was missed while the computer was off.</source>
        <translation>Bilgisayar kapalıyken kaçırılan yedeklemeyi çalıştır.</translation>
    </message>
    <message>
        <source>No shared folder available for backup.</source>
        <translation>Yedekleme için kullanılabilir paylaşılan klasör yok.</translation>
    </message>
    <message>
        <source>The folders you choose are backed up to your NAS.</source>
        <translation>Seçtiğiniz klasörler NAS cihazınıza yedeklenir.</translation>
    </message>
    <message>
        <source>Run every</source>
        <translation>Çalıştırma aralığı</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filtre</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Parola</translation>
    </message>
    <message>
        <source>Initialization failed.</source>
        <translation>Başlatma başarısız oldu.</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Yardım</translation>
    </message>
    <message>
        <source>Unlink</source>
        <translation>Bağlantıyı kaldır</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Dün</translation>
    </message>
    <message>
        <source>Use a black and white tray icon</source>
        <translation>Bildirim alanında siyah beyaz simge kullan</translation>
    </message>
    <message>
        <source>Copyright %1 Larkspan Backup developers. All rights reserved.</source>
        <translation>Telif hakkı %1 Larkspan Backup geliştiricileri. Tüm hakları saklıdır.</translation>
    </message>
    <message>
        <source>Computer name</source>
        <translation>Bilgisayar adı</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Bağlanıyor</translation>
    </message>
    <message>
        <source>Larkspan Backup is initializing...</source>
        <translation>Larkspan Backup başlatılıyor...</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Sürdür</translation>
    </message>
    <message>
        <source>Stop the backup?</source>
        <translation>Yedekleme durdurulsun mu?</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>İndiriliyor</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Devam</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Bitiş</translation>
    </message>
    <message>
        <source>User name should not be empty.</source>
        <translation>Kullanıcı adı boş olamaz.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Ad</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Boyut</translation>
    </message>
    <message>
        <source>%1 upgrade failed (error code: %2).</source>
        <translation>%1 yükseltmesi başarısız oldu (hata kodu: %2).</translation>
    </message>
    <message>
        <source>Enter your one-time password</source>
        <translation>Tek kullanımlık parolanızı girin</translation>
    </message>
    <message>
        <source>Failed to load information. Please try again.</source>
        <translation>Bilgiler yüklenemedi. Lütfen yeniden deneyin.</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>Dakika</translation>
    </message>
    <message>
        <source>Back up now</source>
        <translation>Şimdi yedekle</translation>
    </message>
    <message>
        <source>hour(s)</source>
        <translation>saat</translation>
    </message>
    <message>
        <source>Please restart %1 to apply the new language settings.</source>
        <translation>Yeni dil ayarını uygulamak için lütfen %1 uygulamasını yeniden başlatın.</translation>
    </message>
    <message>
        <source>Weekend</source>
        <translation>Hafta sonu</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>İlk sayfa</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Gelişmiş</translation>
    </message>
    <message>
        <source>An unknown issue has occurred, please restart Larkspan Backup.</source>
        <translation>Bilinmeyen bir sorun oluştu, lütfen Larkspan Backup uygulamasını yeniden başlatın.</translation>
    </message>
    <message>
        <source>Shut down after the backup</source>
        <translation>Yedeklemeden sonra kapat</translation>
    </message>
    <message>
        <source>Start Larkspan Backup when I log in</source>
        <translation>Oturum açtığımda Larkspan Backup&apos;ı başlat</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Bilgi</translation>
    </message>
    <message>
        <source>Start now</source>
        <translation>Şimdi başla</translation>
    </message>
    <message>
        <source>Maximum retries reached.</source>
        <translation>En fazla deneme sayısına ulaşıldı.</translation>
    </message>
    <message>
        <source>Proxy server IP/port should not be empty.</source>
        <translation>Proxy sunucusu IP adresi ve bağlantı noktası boş olamaz.</translation>
    </message>
    <message>
        <source>Files that match these rules are not backed up.</source>
        <translation>Bu kurallarla eşleşen dosyalar yedeklenmez.</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Bugün</translation>
    </message>
    <message>
        <source>SSL warning</source>
        <translation>SSL uyarısı</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Seç</translation>
    </message>
    <message>
        <source>Access from your current IP address is denied.</source>
        <translation>Geçerli IP adresinizden erişim reddedildi.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Geri</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Sıfırla</translation>
    </message>
    <message>
        <source>Back up from a folder you can only read</source>
        <translation>Yalnızca okuyabildiğiniz bir klasörden yedekle</translation>
    </message>
    <message>
        <source>The SSL certificate of the Brackenhold is not trusted. This may mean that it is a self-signed certificate, or someone may be trying to intercept your connection.</source>
        <translation>Brackenhold&apos;un SSL sertifikası güvenilir değil. Bu, otomatik olarak imzalanmış bir sertifika olduğu ya da birinin bağlantınızı ele geçirmeye çalıştığı anlamına gelebilir.</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Durum</translation>
    </message>
    <message>
        <source>Server shared folder is unmounted</source>
        <translation>Sunucunun paylaşılan klasörü bağlı değil</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>Tümü</translation>
    </message>
    <message>
        <source>Processing %1 file(s)...</source>
        <translation>%1 dosya işleniyor...</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Geri yükle</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Aranıyor...</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Perşembe</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>Pazar</translation>
    </message>
    <message>
        <source>Run missed backups</source>
        <translation>Kaçırılan yedeklemeleri çalıştır</translation>
    </message>
    <message>
        <source>Local folder missing.</source>
        <translation>Yerel klasör bulunamıyor.</translation>
    </message>
    <message>
        <source>Search for Quillmar NAS in LAN.</source>
        <translation>Yerel ağda (LAN) Quillmar NAS ara.</translation>
    </message>
    <message>
        <source>File path</source>
        <translation>Dosya yolu</translation>
    </message>
    <message>
        <source>Shutting down needs administrator privileges.</source>
        <translation>Kapatmak için yönetici ayrıcalıkları gerekir.</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>Saat</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>Önceki ay</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adres</translation>
    </message>
    <message>
        <source>User quota limit reached.</source>
        <translation>Kullanıcı kota sınırına ulaşıldı.</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Özet</translation>
    </message>
    <message>
        <source>Backup data to:</source>
        <translation>Verilerin yedekleneceği yer:</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>İşlem</translation>
    </message>
    <message>
        <source>One-time password required.</source>
        <translation>Tek kullanımlık parola gerekiyor.</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Kilitli</translation>
    </message>
    <message>
        <source>Remote folder is disabled or is non-existent</source>
        <translation>Uzak klasör devre dışı veya mevcut değil</translation>
    </message>
    <message>
        <source>Authentication error. Remote folder list could not be accessed.</source>
        <translation>Kimlik doğrulama hatası. Uzak klasör listesine erişilemedi.</translation>
    </message>
    <message>
        <source>July</source>
        <translation>Temmuz</translation>
    </message>
    <message>
        <source>Less than</source>
        <translation>Küçüktür</translation>
    </message>
    <message>
        <source>Double-click to edit</source>
        <translation>Düzenlemek için çift tıklayın</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Güncelleştiriliyor...</translation>
    </message>
    <message>
        <source>Server mismatched. Please correct your server address, or unlink and start a new connection.</source>
        <translation>Sunucu eşleşmiyor. Lütfen sunucu adresinizi düzeltin ya da bağlantıyı kaldırıp yeni bir bağlantı başlatın.</translation>
    </message>
    <message>
        <source>October</source>
        <translation>Ekim</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>Sonraki ay</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>Şimdi</translation>
    </message>
    <message>
        <source>About Larkspan Backup</source>
        <translation>Larkspan Backup hakkında</translation>
    </message>
    <message>
        <source>Account does not have write privileges.</source>
        <translation>Hesabın yazma ayrıcalığı yok.</translation>
    </message>
    <message>
        <source>Clean up</source>
        <translation>Temizle</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>Paz</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>Son sayfa</translation>
    </message>
    <message>
        <source>Backup done</source>
        <translation>Yedekleme bitti</translation>
    </message>
    <message>
        <source>Choose a backup mode</source>
        <translation>Bir yedekleme modu seçin</translation>
    </message>
    <message>
        <source>Show a desktop notification when a backup ends</source>
        <translation>Yedekleme bittiğinde masaüstü bildirimi göster</translation>
    </message>
    <message>
        <source>Read only</source>
        <translation>Salt okunur</translation>
    </message>
    <message>
        <source>Dialog box</source>
        <translation>İletişim kutusu</translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation>Yedekleme hedefi</translation>
    </message>
    <message>
        <source>Select backup source:</source>
        <translation>Yedekleme kaynağını seçin:</translation>
    </message>
    <message>
        <source>Not yet selected</source>
        <translation>Henüz seçilmedi</translation>
    </message>
    <message>
        <source>%1 changes</source>
        <translation>%1 değişiklik</translation>
    </message>
    <message>
        <source>Created date</source>
        <translation>Oluşturulma tarihi</translation>
    </message>
    <message>
        <source>Modified Date</source>
        <translation>Değiştirilme tarihi</translation>
    </message>
    <message>
        <source>Before you proceed, please make sure you have installed Larkspan Server in Parcel Hall on your Quillmar NAS.</source>
        <translation>Devam etmeden önce lütfen Quillmar NAS cihazınıza Parcel Hall üzerinden Larkspan Server&apos;ı yüklediğinizden emin olun.</translation>
    </message>
    <message>
        <source>%1 item</source>
        <translation>%1 öğe</translation>
    </message>
    <message>
        <source>%1 files restored</source>
        <translation>%1 dosya geri yüklendi</translation>
    </message>
    <message>
        <source>%1 file restored</source>
        <translation>%1 dosya geri yüklendi</translation>
    </message>
    <message>
        <source>%1 local files kept under conflict names</source>
        <translation>%1 yerel dosya çakışma kopyası olarak saklandı</translation>
    </message>
    <message>
        <source>%1 local file kept under a conflict name</source>
        <translation>%1 yerel dosya çakışma kopyası olarak saklandı</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Klasörü aç</translation>
    </message>
    <message>
        <source>No permission to write to this folder.</source>
        <translation>Bu klasöre yazma izniniz yok.</translation>
    </message>
    <message>
        <source>%1 files already up to date</source>
        <translation>%1 dosya zaten güncel</translation>
    </message>
    <message>
        <source>%1 file already up to date</source>
        <translation>%1 dosya zaten güncel</translation>
    </message>
    <message>
        <source>The server at %1 is not a Quillmar NAS with Larkspan Server. Please check the address and the port.</source>
        <translation>%1 adresindeki sunucu, Larkspan Server çalıştıran bir Quillmar NAS değil. Lütfen adresi ve bağlantı noktasını kontrol edin.</translation>
    </message>
    <message>
        <source>Issued to: %1</source>
        <translation>Verilen: %1</translation>
    </message>
    <message>
        <source>SHA-256 fingerprint: %1</source>
        <translation>SHA-256 parmak izi: %1</translation>
    </message>
    <message>
        <source>Compare the fingerprint with the one your NAS shows before you continue.</source>
        <translation>Devam etmeden önce parmak izini NAS cihazınızın gösterdiğiyle karşılaştırın.</translation>
    </message>
    <message>
        <source>Files deleted on this computer</source>
        <translation>Bu bilgisayarda silinen dosyalar</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
</context>
</TS>
