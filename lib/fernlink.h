// Fernlink: the client of the relay service. One JSON command per HTTP(S)
// POST to "/Serv.php" on an endpoint; the parsed JSON reply goes back to
// the caller untouched (the connection finder decides what it means).
//
// Transport: the relay service decides where the client sends its
// traffic, so its HTTPS is verified by default: a new client uses HTTPS
// with certificate and host-name checks against the configured CA file
// (the system's store when none is set). Plain HTTP is used only when the
// process-wide setting `FernlinkSettings::allow_plain_http` asks for it,
// or a caller explicitly calls SetHTTPS(false, ...).
//
// Threading: one client is used by one thread. The aborter is polled from
// inside the transfer on that thread; whatever flips it may run anywhere.
// The process-wide settings are set once at start-up, before any search.
// No exception leaves the class.
#pragma once

#include <json/json.h>

#include <string>

#include "lib/connection-info.h"

typedef void CURL;

// Settings of the relay service, shared by every client of the process.
struct FernlinkSettings {
  std::string default_endpoint = "relay.larkspan.invalid";  // host[:port]
  std::string global_endpoint = "global.larkspan.invalid";  // host[:port]
  std::string ca_file;              // PEM bundle; empty: the system's store
  bool allow_plain_http = false;    // true: the finder talks plain HTTP
};

class Fernlink {
 public:
  Fernlink();
  ~Fernlink();
  Fernlink(const Fernlink&) = delete;
  Fernlink& operator=(const Fernlink&) = delete;

  // Process-wide settings (copy in / copy out).
  static void SetSettings(const FernlinkSettings& settings);
  static FernlinkSettings GetSettings();

  // Endpoint = the default endpoint, time limit 15 s, no server id, no
  // proxy. HTTPS settings and the aborter stay.
  void Clear();
  void SetServer(const std::string& name) { m_server_name = name; }
  void SetServerToGlobal();
  void SetServerId(const std::string& id) { m_server_id = id; }
  // Seconds for a whole request; 0 = no limit.
  void SetTimeout(unsigned seconds) { m_timeout = seconds; }
  // HTTP proxy; an empty user sets no proxy credentials.
  void SetProxy(const std::string& server, long port, const std::string& user_name,
                const std::string& password);
  void ClearProxy();
  // verify_server is kept only with use_https.
  void SetHTTPS(bool use_https, bool verify_server);
  // Borrowed; must outlive every request. Null: never abort.
  void SetAborter(Aborter* aborter) { m_aborter = aborter; }

  // The commands: 0 with the parsed reply in `reply`, or -1 (request not
  // made, transfer failed, timed out or aborted, body not JSON); `reply`
  // is then not to be trusted.
  [[nodiscard]] int GetServerInfo(Json::Value& reply);
  [[nodiscard]] int RequestTunnel(Json::Value& reply);
  // Always to the global endpoint; the endpoint field is left alone.
  [[nodiscard]] int GetSiteList(Json::Value& reply);

  // "http[s]://" + address + "/Serv.php".
  std::string MakeURL(const std::string& address) const;
  [[nodiscard]] int PostHttpRequest(const std::string& url, const Json::Value& request, Json::Value& reply);

  // Read-only views for the callers' logs and tests.
  const std::string& server_name() const { return m_server_name; }
  const std::string& server_id() const { return m_server_id; }
  unsigned timeout() const { return m_timeout; }
  bool use_https() const { return m_use_https; }
  bool verify_server() const { return m_verify_server; }

  // libcurl callbacks.
  static size_t WriteToStream(char* data, size_t size, size_t count, void* stream);
  static int CurlHandleAbortCallBack(void* aborter, long long, long long, long long, long long);

 private:
  Json::Value MakeCommand(const char* command, bool with_server_id) const;

  std::string m_server_name;
  std::string m_proxy_server;       // empty: no proxy
  int m_proxy_port = -1;
  std::string m_proxy_username;     // empty: no proxy credentials
  std::string m_proxy_password;     // never logged
  unsigned m_timeout = 15;
  std::string m_server_id;
  bool m_use_https = true;
  bool m_verify_server = true;
  CURL* m_curl = nullptr;           // owned; reset before every request
  char m_curl_error[256] = {0};
  Aborter* m_aborter = nullptr;     // borrowed
};
