// Feeds arbitrary bytes to the access-control rule parser, as a hostile
// server would send them in an item's rule text, and runs the permission
// checks over a chain holding that text at the item and at its parent.
// Properties: the parser never reads past the text and always returns; a
// text it accepted prints back to a text that parses to the same rule; a
// malformed text grants nothing at the level that carries it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "acl/acl.h"
#include "lib/log.h"

namespace {

ACL_API::ACL ChainWith(const std::string& text) {
  ACL_API::ACL acl("/share");
  ACL_API::ACL::Privilege item;
  item.acl = text;
  item.path = "/share/a/f";
  item.unix_perm = {1026, 100, 0x755};
  item.level = 0;
  ACL_API::ACL::Privilege parent = item;
  parent.path = "/share/a";
  parent.level = 1;
  parent.is_dir = true;
  ACL_API::ACL::Privilege top = parent;
  top.acl = "1 64 1 8 4294967295 117 14 1 0 ";
  top.path = "/share";
  top.level = 2;
  acl.AddPrivilege(item);
  acl.AddPrivilege(parent);
  acl.AddPrivilege(top);
  return acl;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Logger::Destroy();  // the checks log every malformed level
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so any read past the text is a heap
  // overflow that AddressSanitizer reports.
  const std::string text(reinterpret_cast<const char*>(data), size);
  ACL_API::ACLRule rule;
  const int rc = rule.set(std::string_view(text.data(), text.size()));
  if (rc != 0 && rc != -1) std::abort();

  if (rc == 0) {
    const std::string printed = rule.get();
    ACL_API::ACLRule again;
    if (again.set(printed) != 0 || again.get() != printed) std::abort();
  }
  (void)rule.toString();

  ACL_API::ACL chain = ChainWith(text);
  ACL_API::ACL::UserInfo user;
  user.uid = 1026;
  user.gids = {100};
  const bool readable = chain.IsReadable(user);
  (void)chain.IsWritable(user);
  (void)chain.IsAccessible(user, 0);
  (void)chain.CheckPermission(user, 0x1FFF, 1);
  if (rc != 0 && !text.empty() && readable) std::abort();

  ACL_API::ACLRule::Entry entry;
  entry.type = ACL_API::QUILSDK_ACL_USER;
  entry.id = 1026;
  entry.perm = 0x74;
  chain.AddACE("/share/a/f", entry);
  chain.AddACEToRoot(entry);
  (void)chain.ToString();
  return 0;
}
