// Relay-service client over libcurl's easy interface.
#include "lib/fernlink.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <sstream>

#include "lib/log.h"

namespace {

const char kLog[] = "autoconn_debug";
const char kUserAgent[] = "Quillmar/Larkspan-4.2-4421";

std::mutex g_settings_mu;
FernlinkSettings g_settings;  // guarded by g_settings_mu

// libcurl's global state is made once per process, before the first handle
// (curl_global_init is not thread-safe on its own).
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlFree {
  void operator()(char* p) const { curl_free(p); }
};
using CurlText = std::unique_ptr<char, CurlFree>;

}  // namespace

void Fernlink::SetSettings(const FernlinkSettings& settings) {
  std::lock_guard<std::mutex> lock(g_settings_mu);
  g_settings = settings;
}

FernlinkSettings Fernlink::GetSettings() {
  std::lock_guard<std::mutex> lock(g_settings_mu);
  return g_settings;
}

Fernlink::Fernlink() {
  InitCurlOnce();
  m_curl = curl_easy_init();
  if (m_curl != nullptr) curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_curl_error);
  // Verified HTTPS unless the process asks for plain HTTP.
  SetHTTPS(!GetSettings().allow_plain_http, true);
  Clear();
}

Fernlink::~Fernlink() {
  if (m_curl != nullptr) curl_easy_cleanup(m_curl);
}

void Fernlink::Clear() {
  m_server_name = GetSettings().default_endpoint;
  m_timeout = 15;
  m_server_id.clear();
  ClearProxy();
}

void Fernlink::SetServerToGlobal() { m_server_name = GetSettings().global_endpoint; }

void Fernlink::SetProxy(const std::string& server, long port, const std::string& user_name,
                        const std::string& password) {
  m_proxy_server = server;
  m_proxy_port = static_cast<int>(port);
  m_proxy_username = user_name;
  m_proxy_password = password;
}

void Fernlink::ClearProxy() {
  m_proxy_server.clear();
  m_proxy_port = -1;
  m_proxy_username.clear();
  m_proxy_password.clear();
}

void Fernlink::SetHTTPS(bool use_https, bool verify_server) {
  m_use_https = use_https;
  m_verify_server = use_https && verify_server;
}

Json::Value Fernlink::MakeCommand(const char* command, bool with_server_id) const {
  Json::Value request(Json::objectValue);
  request["version"] = 1;
  request["command"] = command;
  if (with_server_id) {
    request["serverID"] = m_server_id;
    request["id"] = "larkspan";
  }
  return request;
}

int Fernlink::GetServerInfo(Json::Value& reply) {
  return PostHttpRequest(MakeURL(m_server_name), MakeCommand("get_server_info", true), reply);
}

int Fernlink::RequestTunnel(Json::Value& reply) {
  return PostHttpRequest(MakeURL(m_server_name), MakeCommand("request_tunnel", true), reply);
}

int Fernlink::GetSiteList(Json::Value& reply) {
  return PostHttpRequest(MakeURL(GetSettings().global_endpoint), MakeCommand("get_site_list", false), reply);
}

std::string Fernlink::MakeURL(const std::string& address) const {
  return std::string(m_use_https ? "https" : "http") + "://" + address + "/Serv.php";
}

size_t Fernlink::WriteToStream(char* data, size_t size, size_t count, void* stream) {
  static_cast<std::string*>(stream)->append(data, size * count);
  return size * count;
}

int Fernlink::CurlHandleAbortCallBack(void* aborter, long long, long long, long long, long long) {
  Aborter* a = static_cast<Aborter*>(aborter);
  if (a == nullptr || !a->ShouldAbort()) return 0;
  LK_LOG(Logger::L_INFO, kLog, "CURL is aborting\n");
  return 1;
}

int Fernlink::PostHttpRequest(const std::string& url, const Json::Value& request, Json::Value& reply) {
  if (m_curl == nullptr) {
    LK_LOG(Logger::L_ERR, kLog, "curl_easy_perform: %s (%d)\n", "no HTTP client handle", -1);
    return -1;
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  // Compact JSON with a line feed, members in byte order of their names.
  const std::string body = Json::writeString(writer, request) + "\n";

  curl_easy_reset(m_curl);
  curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);

  std::string credentials;  // must live until the transfer ends
  if (!m_proxy_server.empty()) {
    curl_easy_setopt(m_curl, CURLOPT_PROXY, m_proxy_server.c_str());
    curl_easy_setopt(m_curl, CURLOPT_PROXYPORT, static_cast<long>(m_proxy_port));
    if (!m_proxy_username.empty()) {
      CurlText user(curl_easy_escape(m_curl, m_proxy_username.data(), static_cast<int>(m_proxy_username.size())));
      if (!user) {
        LK_LOG(Logger::L_ERR, kLog, "Failed in 'curl_easy_escape' when url-encoding proxy user '%s'\n",
               m_proxy_username.c_str());
        return -1;
      }
      CurlText pass(curl_easy_escape(m_curl, m_proxy_password.data(), static_cast<int>(m_proxy_password.size())));
      if (!pass) {
        LK_LOG(Logger::L_ERR, kLog, "Failed in 'curl_easy_escape' when url-encoding proxy password\n");
        return -1;
      }
      credentials = std::string(user.get()) + ":" + pass.get();
      curl_easy_setopt(m_curl, CURLOPT_PROXYUSERPWD, credentials.c_str());
    }
    curl_easy_setopt(m_curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    LK_LOG(Logger::L_DEBUG, kLog, "Use proxy '%s' '%ld' '%s'\n", m_proxy_server.c_str(),
           static_cast<long>(m_proxy_port), m_proxy_username.c_str());
  }

  std::string received;
  curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(m_curl, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &Fernlink::CurlHandleAbortCallBack);
  curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, static_cast<void*>(m_aborter));
  curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &Fernlink::WriteToStream);
  curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, static_cast<void*>(&received));
  curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, body.c_str());
  // Only the two schemes this client builds, also across redirects.
  curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http,https");

  m_curl_error[0] = '\0';
  curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_curl_error);
  std::string ca_file;
  if (m_use_https) {
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, m_verify_server ? 1L : 0L);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, m_verify_server ? 2L : 0L);
    ca_file = GetSettings().ca_file;
    if (m_verify_server && !ca_file.empty()) curl_easy_setopt(m_curl, CURLOPT_CAINFO, ca_file.c_str());
  }
  if (m_timeout != 0) curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, static_cast<long>(m_timeout));

  const CURLcode rc = curl_easy_perform(m_curl);
  if (rc != CURLE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "curl_easy_perform: %s (%d)\n",
           m_curl_error[0] != '\0' ? m_curl_error : curl_easy_strerror(rc), static_cast<int>(rc));
    return -1;
  }

  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> parser(builder.newCharReader());
  std::string errors;
  Json::Value parsed;
  if (!parser->parse(received.data(), received.data() + received.size(), &parsed, &errors)) {
    LK_LOG(Logger::L_ERR, kLog, "Json::Reader: %s\n", errors.c_str());
    return -1;
  }
  reply.swap(parsed);
  return 0;
}
