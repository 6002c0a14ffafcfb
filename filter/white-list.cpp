#include "filter/white-list.h"

#include <utility>

#include "filter/filter-match.h"
#include "libquilcat/lib/lock/lock-guard.h"

WhiteListCpp::WhiteListCpp() { white_list_init(&list); }

WhiteListCpp::~WhiteListCpp() { white_list_destroy(&list); }

int WhiteListCpp::Load(const ustring& path) {
  WhiteList fresh;
  white_list_init(&fresh);
  if (white_list_read(&fresh, path.c_str_utf8()) != 0) return -1;
  {
    cat::LockGuard guard(lock);
    std::swap(list, fresh);
  }
  white_list_destroy(&fresh);
  return 0;
}

void WhiteListCpp::Clear() {
  WhiteList old;
  white_list_init(&old);
  {
    cat::LockGuard guard(lock);
    std::swap(list, old);
  }
  white_list_destroy(&old);
}

int WhiteListCpp::Test(const ustring& name) const {
  cat::LockGuard guard(lock);
  return white_list_test(&list, name.c_str_utf8());
}

ForceHashCheckListCpp::ForceHashCheckListCpp() { force_hash_check_list_init(&list); }

ForceHashCheckListCpp::~ForceHashCheckListCpp() { force_hash_check_list_destroy(&list); }

int ForceHashCheckListCpp::Load(const ustring& path) {
  ForceHashCheckList fresh;
  force_hash_check_list_init(&fresh);
  if (force_hash_check_list_read(&fresh, path.c_str_utf8()) != 0) return -1;
  {
    cat::LockGuard guard(lock);
    std::swap(list, fresh);
  }
  force_hash_check_list_destroy(&fresh);
  return 0;
}

void ForceHashCheckListCpp::Clear() {
  ForceHashCheckList old;
  force_hash_check_list_init(&old);
  {
    cat::LockGuard guard(lock);
    std::swap(list, old);
  }
  force_hash_check_list_destroy(&old);
}

int ForceHashCheckListCpp::Test(const ustring& name) const {
  cat::LockGuard guard(lock);
  return force_hash_extension_test(&list, name.c_str_utf8());
}
