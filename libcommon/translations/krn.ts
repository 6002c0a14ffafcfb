<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>global</name>
    <message>
        <source>Progress</source>
        <translation>진행률</translation>
    </message>
    <message>
        <source>June</source>
        <translation>6월</translation>
    </message>
    <message>
        <source>Add file name</source>
        <translation>파일 이름 추가</translation>
    </message>
    <message>
        <source>Connection failed. Please check your network settings and try again.</source>
        <translation>연결하지 못했습니다. 네트워크 설정을 확인한 후 다시 시도하세요.</translation>
    </message>
    <message>
        <source>Weekdays</source>
        <translation>평일</translation>
    </message>
    <message>
        <source>Your user quota limit has been reached.</source>
        <translation>사용자 할당량 한도에 도달했습니다.</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>대기 중</translation>
    </message>
    <message>
        <source>Previous %1 pages</source>
        <translation>이전 %1페이지</translation>
    </message>
    <message>
        <source>Connection to your Quillmar NAS cannot be established in your network environment. Please make sure Fernlink relay service has been enabled on your Quillmar NAS.</source>
        <translation>현재 네트워크 환경에서는 Quillmar NAS에 연결할 수 없습니다. Quillmar NAS에서 Fernlink 릴레이 서비스가 사용하도록 설정되어 있는지 확인하세요.</translation>
    </message>
    <message>
        <source>Files larger than this size are not backed up.</source>
        <translation>이 크기보다 큰 파일은 백업되지 않습니다.</translation>
    </message>
    <message>
        <source>Please confirm the settings below.</source>
        <translation>아래 설정을 확인하세요.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>아니요</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>언어</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>주</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>준비 중</translation>
    </message>
    <message>
        <source>The password of this account has expired. Please contact the system administrator.</source>
        <translation>이 계정의 암호가 만료되었습니다. 시스템 관리자에게 문의하세요.</translation>
    </message>
    <message>
        <source>The computer will shut down after the backup. Continue?</source>
        <translation>백업이 끝나면 컴퓨터가 종료됩니다. 계속하시겠습니까?</translation>
    </message>
    <message>
        <source>A new version of Larkspan Backup is available. Click here to update.</source>
        <translation>Larkspan Backup의 새 버전을 사용할 수 있습니다. 업데이트하려면 여기를 클릭하세요.</translation>
    </message>
    <message>
        <source>User account information is unavailable.</source>
        <translation>사용자 계정 정보를 사용할 수 없습니다.</translation>
    </message>
    <message>
        <source>Choose how your files are backed up.</source>
        <translation>파일을 백업할 방법을 선택하세요.</translation>
    </message>
    <message>
        <source>Once a day</source>
        <translation>하루 한 번</translation>
    </message>
    <message>
        <source>Browse versions</source>
        <translation>버전 찾아보기</translation>
    </message>
    <message>
        <source>Invalid username/password or insufficient user privilege.</source>
        <translation>사용자 이름 또는 암호가 잘못되었거나 사용자 권한이 부족합니다.</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>일시 중지</translation>
    </message>
    <message>
        <source>Real-time backup</source>
        <translation>실시간 백업</translation>
    </message>
    <message>
        <source>Last week</source>
        <translation>지난주</translation>
    </message>
    <message>
        <source>Last uploaded:</source>
        <translation>마지막 업로드:</translation>
    </message>
    <message>
        <source>Show removed files</source>
        <translation>삭제된 파일 표시</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>시스템 기본값</translation>
    </message>
    <message>
        <source>Greater than</source>
        <translation>보다 큼</translation>
    </message>
    <message>
        <source>Automatic setup failed.</source>
        <translation>자동 설정에 실패했습니다.</translation>
    </message>
    <message>
        <source>Backup status</source>
        <translation>백업 상태</translation>
    </message>
    <message>
        <source>Checking username and password...</source>
        <translation>사용자 이름과 암호를 확인하는 중...</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>프록시 사용 안 함</translation>
    </message>
    <message>
        <source>Your files, backed up as you work</source>
        <translation>작업하는 동안 파일이 백업됩니다</translation>
    </message>
    <message>
        <source>Proxy server requires authentication</source>
        <translation>프록시 서버에 인증 필요</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>달력</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>로컬</translation>
    </message>
    <message>
        <source>This directory cannot be synced because one of the subfolders in this directory is being used in an existing sync task. Please select a different folder.</source>
        <translation>이 디렉터리의 하위 폴더 중 하나가 기존 동기화 작업에 사용되고 있어 이 디렉터리를 동기화할 수 없습니다. 다른 폴더를 선택하세요.</translation>
    </message>
    <message>
        <source>Failed to create the backup task.</source>
        <translation>백업 작업을 만들지 못했습니다.</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>포트</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>프록시</translation>
    </message>
    <message>
        <source>Authentication error. Your user account has been disabled.</source>
        <translation>인증 오류입니다. 사용자 계정이 사용 중지되었습니다.</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>업그레이드</translation>
    </message>
    <message>
        <source>The target is being used by another backup task, please choose another path or change your computer name.</source>
        <translation>대상이 다른 백업 작업에서 사용 중입니다. 다른 경로를 선택하거나 컴퓨터 이름을 변경하세요.</translation>
    </message>
    <message>
        <source>Connect your Quillmar NAS</source>
        <translation>Quillmar NAS 연결</translation>
    </message>
    <message>
        <source>This folder is invalid. Please choose another folder to sync.</source>
        <translation>이 폴더는 유효하지 않습니다. 동기화할 다른 폴더를 선택하세요.</translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation>항목 %1개</translation>
    </message>
    <message>
        <source>Server incompatibility. Please align the version of Larkspan Backup and Larkspan Server.</source>
        <translation>서버와 호환되지 않습니다. Larkspan Backup과 Larkspan Server의 버전을 맞추세요.</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>수요일</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>다운로드</translation>
    </message>
    <message>
        <source>Continue anyway</source>
        <translation>무시하고 계속</translation>
    </message>
    <message>
        <source>Failed to update Larkspan database. Please restart or reinstall Larkspan Backup to resume syncing.</source>
        <translation>Larkspan 데이터베이스를 업데이트하지 못했습니다. 동기화를 다시 시작하려면 Larkspan Backup을 다시 시작하거나 다시 설치하세요.</translation>
    </message>
    <message>
        <source>Link to your NAS and start backing up your data immediately.</source>
        <translation>NAS에 연결하고 지금 바로 데이터 백업을 시작하세요.</translation>
    </message>
    <message>
        <source>Use system proxy settings</source>
        <translation>시스템 프록시 설정 사용</translation>
    </message>
    <message>
        <source>Files whose names begin with a point</source>
        <translation>이름이 마침표로 시작하는 파일</translation>
    </message>
    <message>
        <source>0 means no limit</source>
        <translation>0은 제한 없음</translation>
    </message>
    <message>
        <source>Every day</source>
        <translation>매일</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>지난달</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>계정</translation>
    </message>
    <message>
        <source>Temporary files</source>
        <translation>임시 파일</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>August</source>
        <translation>8월</translation>
    </message>
    <message>
        <source>Do you wish to switch to Fernlink? Even when on the go, your data to be protected as long as you&apos;re online.</source>
        <translation>Fernlink로 전환하시겠습니까? 외부에 있어도 온라인 상태라면 데이터가 보호됩니다.</translation>
    </message>
    <message>
        <source>Taking snapshot…</source>
        <translation>스냅샷을 만드는 중…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>오류</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>종료</translation>
    </message>
    <message>
        <source>Date range</source>
        <translation>날짜 범위</translation>
    </message>
    <message>
        <source>Main app</source>
        <translation>기본 창</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>폴더</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>예</translation>
    </message>
    <message>
        <source>This shared folder is already in sync with your computer.</source>
        <translation>이 공유 폴더는 이미 컴퓨터와 동기화되고 있습니다.</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>사용자 이름</translation>
    </message>
    <message>
        <source>Enable SSL data transmission encryption</source>
        <translation>SSL 데이터 전송 암호화 사용</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>일</translation>
    </message>
    <message>
        <source>Keep files on the server when they are deleted locally</source>
        <translation>로컬에서 삭제한 파일을 서버에 유지</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>원격</translation>
    </message>
    <message>
        <source>Version Explorer</source>
        <translation>버전 탐색기</translation>
    </message>
    <message>
        <source>Set when the backup runs.</source>
        <translation>백업을 실행할 시기를 설정합니다.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>적용</translation>
    </message>
    <message>
        <source>One-time password required. Please log in to BHM to configure your one-time password.</source>
        <translation>일회용 암호가 필요합니다. BHM에 로그인하여 일회용 암호를 구성하세요.</translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation>키워드</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>나중에</translation>
    </message>
    <message>
        <source>Excluded paths</source>
        <translation>제외된 경로</translation>
    </message>
    <message>
        <source>You do not have read-write privilege to the following folders:</source>
        <translation>다음 폴더에 대한 읽기/쓰기 권한이 없습니다.</translation>
    </message>
    <message>
        <source>Failed to update the backup plan.</source>
        <translation>백업 계획을 업데이트하지 못했습니다.</translation>
    </message>
    <message>
        <source>Backup times</source>
        <translation>백업 횟수</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>새로 고침</translation>
    </message>
    <message>
        <source>Your user account has been disabled or has insufficient user privileges.</source>
        <translation>사용자 계정이 사용 중지되었거나 사용자 권한이 부족합니다.</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>월</translation>
    </message>
    <message>
        <source>Equal to</source>
        <translation>같음</translation>
    </message>
    <message>
        <source>Larkspan Backup is ready.</source>
        <translation>Larkspan Backup이 준비되었습니다.</translation>
    </message>
    <message>
        <source>Failed to back up the following paths:</source>
        <translation>다음 경로를 백업하지 못했습니다.</translation>
    </message>
    <message>
        <source>Larkspan Backup</source>
        <translation>Larkspan Backup</translation>
    </message>
    <message>
        <source>The SSL certificate has been changed. This may mean that the Brackenhold&apos;s certificate has been changed, or someone may be trying to intercept your connection.</source>
        <translation>SSL 인증서가 변경되었습니다. Brackenhold의 인증서가 변경되었거나 누군가 연결을 가로채려고 하는 것일 수 있습니다.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>완료</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>화</translation>
    </message>
    <message>
        <source>Database error occurs, please try again.</source>
        <translation>데이터베이스 오류가 발생했습니다. 다시 시도하세요.</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>연결</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>목</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>실패</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>설정</translation>
    </message>
    <message>
        <source>Untrusted SSL certificate</source>
        <translation>신뢰할 수 없는 SSL 인증서</translation>
    </message>
    <message>
        <source>January</source>
        <translation>1월</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>수</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>화요일</translation>
    </message>
    <message>
        <source>Backing up %1</source>
        <translation>%1 백업 중</translation>
    </message>
    <message>
        <source>Applying settings.....</source>
        <translation>설정을 적용하는 중...</translation>
    </message>
    <message>
        <source>Choose source folders</source>
        <translation>원본 폴더 선택</translation>
    </message>
    <message>
        <source>Add new folder</source>
        <translation>새 폴더 추가</translation>
    </message>
    <message>
        <source>time(s)</source>
        <translation>회</translation>
    </message>
    <message>
        <source>Recent activities</source>
        <translation>최근 활동</translation>
    </message>
    <message>
        <source>Shared folder quota limit reached.</source>
        <translation>공유 폴더 할당량 한도에 도달했습니다.</translation>
    </message>
    <message>
        <source>The connection information is incorrect. Please check your IP address, username and password. If you are connecting to a different server or have reinstalled Larkspan Server, please unlink and create a new task.</source>
        <translation>연결 정보가 잘못되었습니다. IP 주소, 사용자 이름 및 암호를 확인하세요. 다른 서버에 연결하거나 Larkspan Server를 다시 설치한 경우에는 연결을 해제하고 새 작업을 만드세요.</translation>
    </message>
    <message>
        <source>Please upgrade Larkspan Backup.</source>
        <translation>Larkspan Backup을 업그레이드하세요.</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>옵션</translation>
    </message>
    <message>
        <source>No data</source>
        <translation>데이터 없음</translation>
    </message>
    <message>
        <source>Your user account does not have sync privileges.</source>
        <translation>사용자 계정에 동기화 권한이 없습니다.</translation>
    </message>
    <message>
        <source>December</source>
        <translation>12월</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>다음</translation>
    </message>
    <message>
        <source>Choose the folders to back up</source>
        <translation>백업할 폴더 선택</translation>
    </message>
    <message>
        <source>First run at</source>
        <translation>첫 실행 시각</translation>
    </message>
    <message>
        <source>Authentication error</source>
        <translation>인증 오류</translation>
    </message>
    <message>
        <source>Account does not have privileges.</source>
        <translation>계정에 권한이 없습니다.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>파일</translation>
    </message>
    <message>
        <source>Unlinking...</source>
        <translation>연결을 해제하는 중...</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>토요일</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>일시 중지됨</translation>
    </message>
    <message>
        <source>Sync folder on the server has been re-enabled. Please remove this task and create a new one.</source>
        <translation>서버의 동기화 폴더가 다시 사용하도록 설정되었습니다. 이 작업을 제거하고 새 작업을 만드세요.</translation>
    </message>
    <message>
        <source>Please upgrade your Larkspan Server package.</source>
        <translation>Larkspan Server 패키지를 업그레이드하세요.</translation>
    </message>
    <message>
        <source>Invalid port number.</source>
        <translation>포트 번호가 잘못되었습니다.</translation>
    </message>
    <message>
        <source>Automatic setup key configured</source>
        <translation>자동 설정 키가 구성됨</translation>
    </message>
    <message>
        <source>May</source>
        <translation>5월</translation>
    </message>
    <message>
        <source>You do not have the write privilege to this folder. Please select a different folder.</source>
        <translation>이 폴더에 대한 쓰기 권한이 없습니다. 다른 폴더를 선택하세요.</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>유형</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>이 폴더가 없습니다.</translation>
    </message>
    <message>
        <source>Maximum file size</source>
        <translation>최대 파일 크기</translation>
    </message>
    <message>
        <source>March</source>
        <translation>3월</translation>
    </message>
    <message>
        <source>Available storage for Larkspan Server on NAS under 2GB, please remove the files on your NAS and restart Larkspan services.</source>
        <translation>NAS에서 Larkspan Server가 사용할 수 있는 저장 공간이 2GB 미만입니다. NAS의 파일을 제거하고 Larkspan 서비스를 다시 시작하세요.</translation>
    </message>
    <message>
        <source>Failed to back up %1 due to insufficient privileges or disk space.</source>
        <translation>권한 또는 디스크 공간이 부족하여 %1을(를) 백업하지 못했습니다.</translation>
    </message>
    <message>
        <source>SSL certificate has been changed.</source>
        <translation>SSL 인증서가 변경되었습니다.</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>서버</translation>
    </message>
    <message>
        <source>Domain name or Fernlink ID</source>
        <translation>도메인 이름 또는 Fernlink ID</translation>
    </message>
    <message>
        <source>About</source>
        <translation>정보</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>금요일</translation>
    </message>
    <message>
        <source>Out of space</source>
        <translation>공간 부족</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>사용자 지정</translation>
    </message>
    <message>
        <source>Backup completed.</source>
        <translation>백업이 완료되었습니다.</translation>
    </message>
    <message>
        <source>February</source>
        <translation>2월</translation>
    </message>
    <message>
        <source>Last backup:</source>
        <translation>마지막 백업:</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>업로드 중...</translation>
    </message>
    <message>
        <source>Backup plan</source>
        <translation>백업 계획</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>금</translation>
    </message>
    <message>
        <source>From</source>
        <translation>시작</translation>
    </message>
    <message>
        <source>Backup mode</source>
        <translation>백업 모드</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>로드 중...</translation>
    </message>
    <message>
        <source>Back up the folders of this computer to your NAS, with every version kept.</source>
        <translation>이 컴퓨터의 폴더를 모든 버전과 함께 NAS에 백업합니다.</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>토</translation>
    </message>
    <message>
        <source>Synchronization folder is unmounted.</source>
        <translation>동기화 폴더가 마운트되지 않았습니다.</translation>
    </message>
    <message>
        <source>You have read only access to this shared folder. This means you will be able to receive the latest files on Larkspan Server, but the modifications you make will not be uploaded.</source>
        <translation>이 공유 폴더에 대해 읽기 전용 권한만 있습니다. Larkspan Server의 최신 파일은 받을 수 있지만 변경한 내용은 업로드되지 않습니다.</translation>
    </message>
    <message>
        <source>Backup days</source>
        <translation>백업 요일</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>완료됨</translation>
    </message>
    <message>
        <source>Hide removed files</source>
        <translation>삭제된 파일 숨기기</translation>
    </message>
    <message>
        <source>Start a backup now?</source>
        <translation>지금 백업을 시작하시겠습니까?</translation>
    </message>
    <message>
        <source>Unlinking will reset all your backup settings. Are you sure you want to continue?</source>
        <translation>연결을 해제하면 모든 백업 설정이 초기화됩니다. 계속하시겠습니까?</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>월요일</translation>
    </message>
    <message>
        <source>Backup rules</source>
        <translation>백업 규칙</translation>
    </message>
    <message>
        <source>One-time password incorrect.</source>
        <translation>일회용 암호가 올바르지 않습니다.</translation>
    </message>
    <message>
        <source>Next %1 pages</source>
        <translation>다음 %1페이지</translation>
    </message>
    <message>
        <source>Backup destination is read-only.</source>
        <translation>백업 대상이 읽기 전용입니다.</translation>
    </message>
    <message>
        <source>Manual proxy settings</source>
        <translation>수동 프록시 설정</translation>
    </message>
    <message>
        <source>Scheduled backup</source>
        <translation>예약 백업</translation>
    </message>
    <message>
        <source>September</source>
        <translation>9월</translation>
    </message>
    <message>
        <source>An error occurred (error code: %1). Please contact Quillmar Online Support for help.</source>
        <translation>오류가 발생했습니다(오류 코드: %1). Quillmar 온라인 지원에 문의하세요.</translation>
    </message>
    <message>
        <source>Next backup:</source>
        <translation>다음 백업:</translation>
    </message>
    <message>
        <source>Please choose at least one day.</source>
        <translation>하루 이상 선택하세요.</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>월</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>날짜 및 시간</translation>
    </message>
    <message>
        <source>Server user home service is disabled</source>
        <translation>서버의 사용자 홈 서비스가 사용 중지되었습니다</translation>
    </message>
    <message>
        <source>Status abnormal</source>
        <translation>비정상 상태</translation>
    </message>
    <message>
        <source>Failed to connect to the Fernlink server. Please check your network settings.</source>
        <translation>Fernlink 서버에 연결하지 못했습니다. 네트워크 설정을 확인하세요.</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>검색</translation>
    </message>
    <message>
        <source>Invalid Fernlink ID, or Larkspan has not been enabled in Fernlink settings.</source>
        <translation>Fernlink ID가 잘못되었거나 Fernlink 설정에서 Larkspan을 사용하도록 설정하지 않았습니다.</translation>
    </message>
    <message>
        <source>Manual backup</source>
        <translation>수동 백업</translation>
    </message>
    <message>
        <source>April</source>
        <translation>4월</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>버전</translation>
    </message>
    <message>
        <source>Finishing the automatic setup...</source>
        <translation>자동 설정을 마치는 중...</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>폴더</translation>
    </message>
    <message>
        <source>The account differs from the one of the existing tasks.</source>
        <translation>이 계정은 기존 작업의 계정과 다릅니다.</translation>
    </message>
    <message>
        <source>Backup cancelled</source>
        <translation>백업이 취소됨</translation>
    </message>
    <message>
        <source>November</source>
        <translation>11월</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>경로</translation>
    </message>
    <message>
        <source>Backing up...</source>
        <translation>백업 중...</translation>
    </message>
    <message>
        <source>Testing connection...</source>
        <translation>연결을 테스트하는 중...</translation>
    </message>
    <message>
        <source>Run a backup that was missed while the computer was off.</source>
        <translation>컴퓨터가 꺼져 있는 동안 놓친 백업을 실행합니다.</translation>
    </message>
    <message>
        <source>No shared folder available for backup.</source>
        <translation>백업에 사용할 수 있는 공유 폴더가 없습니다.</translation>
    </message>
    <message>
        <source>The folders you choose are backed up to your NAS.</source>
        <translation>선택한 폴더가 NAS에 백업됩니다.</translation>
    </message>
    <message>
        <source>Run every</source>
        <translation>실행 간격</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>필터</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>암호</translation>
    </message>
    <message>
        <source>Initialization failed.</source>
        <translation>초기화하지 못했습니다.</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>도움말</translation>
    </message>
    <message>
        <source>Unlink</source>
        <translation>연결 해제</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>어제</translation>
    </message>
    <message>
        <source>Use a black and white tray icon</source>
        <translation>흑백 알림 영역 아이콘 사용</translation>
    </message>
    <message>
        <source>Copyright %1 Larkspan Backup developers. All rights reserved.</source>
        <translation>Copyright %1 Larkspan Backup 개발자. 모든 권리 보유.</translation>
    </message>
    <message>
        <source>Computer name</source>
        <translation>컴퓨터 이름</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>연결 중</translation>
    </message>
    <message>
        <source>Larkspan Backup is initializing...</source>
        <translation>Larkspan Backup을 초기화하는 중...</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>다시 시작</translation>
    </message>
    <message>
        <source>Stop the backup?</source>
        <translation>백업을 중지하시겠습니까?</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>다운로드 중</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>계속</translation>
    </message>
    <message>
        <source>To</source>
        <translation>종료</translation>
    </message>
    <message>
        <source>User name should not be empty.</source>
        <translation>사용자 이름을 입력하세요.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>이름</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>크기</translation>
    </message>
    <message>
        <source>%1 upgrade failed (error code: %2).</source>
        <translation>%1 업그레이드에 실패했습니다(오류 코드: %2).</translation>
    </message>
    <message>
        <source>Enter your one-time password</source>
        <translation>일회용 암호 입력</translation>
    </message>
    <message>
        <source>Failed to load information. Please try again.</source>
        <translation>정보를 로드하지 못했습니다. 다시 시도하세요.</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>분</translation>
    </message>
    <message>
        <source>Back up now</source>
        <translation>지금 백업</translation>
    </message>
    <message>
        <source>hour(s)</source>
        <translation>시간</translation>
    </message>
    <message>
        <source>Please restart %1 to apply the new language settings.</source>
        <translation>새 언어 설정을 적용하려면 %1을(를) 다시 시작하세요.</translation>
    </message>
    <message>
        <source>Weekend</source>
        <translation>주말</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>첫 페이지</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>고급</translation>
    </message>
    <message>
        <source>An unknown issue has occurred, please restart Larkspan Backup.</source>
        <translation>알 수 없는 문제가 발생했습니다. Larkspan Backup을 다시 시작하세요.</translation>
    </message>
    <message>
        <source>Shut down after the backup</source>
        <translation>백업 후 시스템 종료</translation>
    </message>
    <message>
        <source>Start Larkspan Backup when I log in</source>
        <translation>로그인할 때 Larkspan Backup 시작</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>정보</translation>
    </message>
    <message>
        <source>Start now</source>
        <translation>지금 시작</translation>
    </message>
    <message>
        <source>Maximum retries reached.</source>
        <translation>최대 재시도 횟수에 도달했습니다.</translation>
    </message>
    <message>
        <source>Proxy server IP/port should not be empty.</source>
        <translation>프록시 서버 IP/포트를 입력하세요.</translation>
    </message>
    <message>
        <source>Files that match these rules are not backed up.</source>
        <translation>이 규칙에 맞는 파일은 백업되지 않습니다.</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>오늘</translation>
    </message>
    <message>
        <source>SSL warning</source>
        <translation>SSL 경고</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>선택</translation>
    </message>
    <message>
        <source>Access from your current IP address is denied.</source>
        <translation>현재 IP 주소에서의 액세스가 거부되었습니다.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>뒤로</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>재설정</translation>
    </message>
    <message>
        <source>Back up from a folder you can only read</source>
        <translation>읽기 전용 폴더에서 백업</translation>
    </message>
    <message>
        <source>The SSL certificate of the Brackenhold is not trusted. This may mean that it is a self-signed certificate, or someone may be trying to intercept your connection.</source>
        <translation>Brackenhold의 SSL 인증서를 신뢰할 수 없습니다. 자체 서명된 인증서이거나 누군가 연결을 가로채려고 하는 것일 수 있습니다.</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>상태</translation>
    </message>
    <message>
        <source>Server shared folder is unmounted</source>
        <translation>서버 공유 폴더가 마운트되지 않았습니다</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>모두</translation>
    </message>
    <message>
        <source>Processing %1 file(s)...</source>
        <translation>파일 %1개 처리 중...</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>복원</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>검색 중...</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>목요일</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>일요일</translation>
    </message>
    <message>
        <source>Run missed backups</source>
        <translation>놓친 백업 실행</translation>
    </message>
    <message>
        <source>Local folder missing.</source>
        <translation>로컬 폴더가 없습니다.</translation>
    </message>
    <message>
        <source>Search for Quillmar NAS in LAN.</source>
        <translation>LAN에서 Quillmar NAS를 검색합니다.</translation>
    </message>
    <message>
        <source>File path</source>
        <translation>파일 경로</translation>
    </message>
    <message>
        <source>Shutting down needs administrator privileges.</source>
        <translation>시스템을 종료하려면 관리자 권한이 필요합니다.</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>시간</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>이전 달</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>주소</translation>
    </message>
    <message>
        <source>User quota limit reached.</source>
        <translation>사용자 할당량 한도에 도달했습니다.</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>요약</translation>
    </message>
    <message>
        <source>Backup data to:</source>
        <translation>데이터 백업 위치:</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>작업</translation>
    </message>
    <message>
        <source>One-time password required.</source>
        <translation>일회용 암호가 필요합니다.</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>잠김</translation>
    </message>
    <message>
        <source>Remote folder is disabled or is non-existent</source>
        <translation>원격 폴더가 사용 중지되었거나 존재하지 않습니다</translation>
    </message>
    <message>
        <source>Authentication error. Remote folder list could not be accessed.</source>
        <translation>인증 오류입니다. 원격 폴더 목록에 액세스할 수 없습니다.</translation>
    </message>
    <message>
        <source>July</source>
        <translation>7월</translation>
    </message>
    <message>
        <source>Less than</source>
        <translation>보다 작음</translation>
    </message>
    <message>
        <source>Double-click to edit</source>
        <translation>두 번 클릭하여 편집</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>업데이트 중...</translation>
    </message>
    <message>
        <source>Server mismatched. Please correct your server address, or unlink and start a new connection.</source>
        <translation>서버가 일치하지 않습니다. 서버 주소를 수정하거나 연결을 해제하고 새 연결을 시작하세요.</translation>
    </message>
    <message>
        <source>October</source>
        <translation>10월</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>다음 달</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>지금</translation>
    </message>
    <message>
        <source>About Larkspan Backup</source>
        <translation>Larkspan Backup 정보</translation>
    </message>
    <message>
        <source>Account does not have write privileges.</source>
        <translation>계정에 쓰기 권한이 없습니다.</translation>
    </message>
    <message>
        <source>Clean up</source>
        <translation>정리</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>일</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>마지막 페이지</translation>
    </message>
    <message>
        <source>Backup done</source>
        <translation>백업 완료</translation>
    </message>
    <message>
        <source>Choose a backup mode</source>
        <translation>백업 모드 선택</translation>
    </message>
    <message>
        <source>Show a desktop notification when a backup ends</source>
        <translation>백업이 끝나면 바탕 화면 알림 표시</translation>
    </message>
    <message>
        <source>Read only</source>
        <translation>읽기 전용</translation>
    </message>
    <message>
        <source>Dialog box</source>
        <translation>대화 상자</translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation>백업 대상</translation>
    </message>
    <message>
        <source>Select backup source:</source>
        <translation>백업 원본 선택:</translation>
    </message>
    <message>
        <source>Not yet selected</source>
        <translation>아직 선택하지 않음</translation>
    </message>
    <message>
        <source>%1 changes</source>
        <translation>변경 %1개</translation>
    </message>
    <message>
        <source>Created date</source>
        <translation>만든 날짜</translation>
    </message>
    <message>
        <source>Modified Date</source>
        <translation>수정한 날짜</translation>
    </message>
    <message>
        <source>Before you proceed, please make sure you have installed Larkspan Server in Parcel Hall on your Quillmar NAS.</source>
        <translation>계속하기 전에 Quillmar NAS의 Parcel Hall에서 Larkspan Server를 설치했는지 확인하십시오.</translation>
    </message>
    <message>
        <source>%1 item</source>
        <translation>항목 %1개</translation>
    </message>
    <message>
        <source>%1 files restored</source>
        <translation>파일 %1개 복원됨</translation>
    </message>
    <message>
        <source>%1 file restored</source>
        <translation>파일 %1개 복원됨</translation>
    </message>
    <message>
        <source>%1 local files kept under conflict names</source>
        <translation>로컬 파일 %1개를 충돌 사본으로 보관함</translation>
    </message>
    <message>
        <source>%1 local file kept under a conflict name</source>
        <translation>로컬 파일 %1개를 충돌 사본으로 보관함</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>폴더 열기</translation>
    </message>
    <message>
        <source>No permission to write to this folder.</source>
        <translation>이 폴더에 쓸 권한이 없습니다.</translation>
    </message>
    <message>
        <source>%1 files already up to date</source>
        <translation>파일 %1개는 이미 최신 상태임</translation>
    </message>
    <message>
        <source>%1 file already up to date</source>
        <translation>파일 %1개는 이미 최신 상태임</translation>
    </message>
    <message>
        <source>The server at %1 is not a Quillmar NAS with Larkspan Server. Please check the address and the port.</source>
        <translation>%1의 서버는 Larkspan Server가 설치된 Quillmar NAS가 아닙니다. 주소와 포트를 확인하세요.</translation>
    </message>
    <message>
        <source>Issued to: %1</source>
        <translation>발급 대상: %1</translation>
    </message>
    <message>
        <source>SHA-256 fingerprint: %1</source>
        <translation>SHA-256 지문: %1</translation>
    </message>
    <message>
        <source>Compare the fingerprint with the one your NAS shows before you continue.</source>
        <translation>계속하기 전에 이 지문을 NAS에 표시된 지문과 비교하세요.</translation>
    </message>
    <message>
        <source>Files deleted on this computer</source>
        <translation>이 컴퓨터에서 삭제된 파일</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
</context>
</TS>
