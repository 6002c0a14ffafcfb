#include "libui/system-setting.h"

#include "gui-data/system-db.h"
#include "lib/log.h"
#include "libquilcat/lib/lock/lock-guard.h"
#include "libquilcat/lib/lock/thread-mutex.h"
#include "libui/protocol-ui.h"

namespace {

constexpr const char* kLog = "ui_mgr_debug";

// The cache, made by the first call (thread-safe static initialisation),
// with the defaults of GeneralOptions and ProxyInfo.
struct Cache {
  cat::ThreadMutex mu;     // taken before the system database's mutex
  GeneralOptions options;  // guarded by mu
  ProxyInfo proxy;         // guarded by mu
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

// The system's proxy into the cached setting, then the setting into the
// table. The caller holds the cache's mutex.
void RefreshFromSystemLocked(Cache& c) {
  if (ProCommonGetSysProxy(&c.proxy) < 0) LK_LOG(Logger::L_ERR, kLog, "No proxy setting found\n");
  (void)SystemDB::setProxyInfo(c.proxy);
}

bool UsesSystemProxy(const ProxyInfo& p) { return p.use_proxy && p.use_sys_proxy; }

}  // namespace

int SystemSetting::load() {
  Cache& c = TheCache();
  cat::LockGuard lock(c.mu);
  // Read into copies: a failed read must not leave half a record.
  GeneralOptions options = c.options;
  if (SystemDB::getGeneralOptions(&options) == 0) c.options = options;
  ProxyInfo proxy = c.proxy;
  const int rc = SystemDB::getUserProxyInfo(&proxy);
  if (rc == 0) c.proxy = proxy;
  return rc;
}

void SystemSetting::getGeneralOptions(GeneralOptions* options) {
  Cache& c = TheCache();
  cat::LockGuard lock(c.mu);
  *options = c.options;
}

int SystemSetting::setGeneralOptions(const GeneralOptions& options) {
  Cache& c = TheCache();
  cat::LockGuard lock(c.mu);
  c.options = options;
  return SystemDB::setGeneralOptions(c.options) == 0 ? 0 : -1;
}

void SystemSetting::getProxyInfo(ProxyInfo* proxy) {
  Cache& c = TheCache();
  cat::LockGuard lock(c.mu);
  if (UsesSystemProxy(c.proxy)) RefreshFromSystemLocked(c);
  *proxy = c.proxy;
}

void SystemSetting::setProxyInfo(const ProxyInfo& proxy) {
  Cache& c = TheCache();
  cat::LockGuard lock(c.mu);
  c.proxy = proxy;
  if (UsesSystemProxy(c.proxy)) {
    RefreshFromSystemLocked(c);
    return;
  }
  (void)SystemDB::setProxyInfo(c.proxy);
}

void SystemSetting::resetProxy() {
  {
    Cache& c = TheCache();
    cat::LockGuard lock(c.mu);
    GeneralOptions options = c.options;
    if (SystemDB::getGeneralOptions(&options) == 0) c.options = options;
  }
  // The mutex is not recursive: setProxyInfo takes it again.
  setProxyInfo(ProxyInfo());
}
