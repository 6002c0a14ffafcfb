/*
 * Binds the white-list and force-hash record functions to LockedRecord, which does the loading,
 * swapping and locking for both wrappers.
 */
#include "filter/white-list.h"

#include "filter/filter-match.h"

namespace {

// The copy slot is null, so CopyFrom must not be called on these lists.
const LockedRecord<WhiteList>::Ops kWhiteListOps = {white_list_init, white_list_destroy, white_list_read, nullptr};
const LockedRecord<ForceHashCheckList>::Ops kForceHashOps = {
    force_hash_check_list_init, force_hash_check_list_destroy, force_hash_check_list_read, nullptr};

}  // namespace

WhiteListCpp::WhiteListCpp() : list(kWhiteListOps) {}

int WhiteListCpp::Load(const ustring& path) { return list.Load(path.c_str_utf8()); }

void WhiteListCpp::Clear() { list.Clear(); }

// The match runs inside With, under the lock, so a concurrent Load cannot swap the entries away
// midway.
int WhiteListCpp::Test(const ustring& name) const {
  return list.With([&](const WhiteList& l) { return white_list_test(&l, name.c_str_utf8()); });
}

ForceHashCheckListCpp::ForceHashCheckListCpp() : list(kForceHashOps) {}

int ForceHashCheckListCpp::Load(const ustring& path) { return list.Load(path.c_str_utf8()); }

void ForceHashCheckListCpp::Clear() { list.Clear(); }

int ForceHashCheckListCpp::Test(const ustring& name) const {
  return list.With([&](const ForceHashCheckList& l) { return force_hash_extension_test(&l, name.c_str_utf8()); });
}
