// SystemSetting: the process-wide copy of the general options and of the
// user's proxy setting, in front of the system database's system_table
// (gui-data/system-db.h). Reads come from memory; writes change memory and
// the database together. While the user has chosen the system proxy
// (use_proxy and use_sys_proxy both set), every read and every write of
// the proxy first takes the system's current proxy (ProCommonGetSysProxy)
// and stores the result, so the stored and returned setting follows the
// system.
//
// Callers: the GUI's entry (load once the system database is open and a
// connection is stored, else resetProxy), the windows and the engine
// manager. Everything is static: the state exists from before main to the
// end of the process; callers always receive copies.
//
// Threading: any thread. Every access to the cached values holds one
// non-recursive mutex, under which the database (its own lock, taken
// after this one, never before) and the system proxy are read; resetProxy
// lets it go between its two steps.
#pragma once

#include "gui-data/general-options.h"
#include "lib/connection-info.h"

class SystemSetting {
 public:
  SystemSetting() = delete;

  // Fills the general options and the proxy from the database; keys
  // missing from the table, and a failed read, leave the cached values.
  // Returns the proxy read's result (0, or -1 with the proxy unchanged).
  static int load();

  // The nine cached options.
  static void getGeneralOptions(GeneralOptions* options);
  // Replaces the cached options, then stores them: 0, or -1 when the store
  // fails (the cache keeps the new values).
  [[nodiscard]] static int setGeneralOptions(const GeneralOptions& options);

  // The cached proxy; refreshed from the system (and stored) first when
  // the system proxy is chosen.
  static void getProxyInfo(ProxyInfo* proxy);
  // Replaces the cached proxy, refreshes it from the system when the
  // system proxy is chosen, and stores it (a failed store is not
  // reported).
  static void setProxyInfo(const ProxyInfo& proxy);
  // Reloads the general options, then sets an empty proxy (none, port 0,
  // AUTH_AUTO, empty texts).
  static void resetProxy();
};
