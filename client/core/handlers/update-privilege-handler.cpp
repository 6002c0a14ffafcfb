/*
 * Applies a syncer event that carries changed user data: Handle copies the fields found in the
 * event's map content into the privilege store for the task's registry entry, then lets the
 * profile check decide whether a reload is due. The check reads the same content again through the
 * context, so content that is no map skips the storing but still reaches the check.
 */
#include "client/core/handlers/update-privilege-handler.h"

#include "client/core/profile-reload.h"
#include "client/core/user-privilege-store.h"
#include "client/event/user-event.h"

namespace {

// The event's content; null when the context holds no syncer event.
PObject ContentOf(EventContext& context) {
  const EventHandle event = context.GetEvent();
  // A dynamic_cast of a null pointer gives null, so a missing event and one of another type both
  // end in the empty object.
  const auto* update = dynamic_cast<const UserEvent*>(event.Get());
  return update == nullptr ? PObject() : update->GetContent();
}

}  // namespace

int UpdatePrivilegeHandler::Handle() {
  EventContext& context = GetContext();
  const PObject content = ContentOf(context);
  const Registry::Entry entry = context.GetEntry();

  if (content.isMap()) {
    if (content.hasMember("is_admin")) (void)UserPrivilegeStore::StoreAdminFlag(entry, content["is_admin"].asBool());
    if (content.hasMember("uid")) (void)UserPrivilegeStore::StoreUid(entry, content["uid"].asUInt32());
    if (content.hasMember("group_set")) (void)UserPrivilegeStore::StoreGroupSet(entry, content["group_set"]);
  }

  if (!IsProfileChanged()) return 0;
  const int result = ReloadProfile();
  return result > 0 ? 0 : result;
}

bool UpdatePrivilegeHandler::IsProfileChanged() {
  EventContext& context = GetContext();
  return ProfileReload::IsUserUpdateChanged(ContentOf(context), context.GetEntry());
}

int UpdatePrivilegeHandler::ReloadProfile() { return ProfileReload::ReloadProfile(GetContext()); }

int UpdatePrivilegeHandler::UpdateProfile(PObject& reply) {
  return ProfileReload::UpdateProfile(GetContext(), reply, ProfileReload::Kind::kSelectiveSync);
}

int UpdatePrivilegeHandler::UpdateOnWriteProfile(PObject& reply) {
  return ProfileReload::UpdateProfile(GetContext(), reply, ProfileReload::Kind::kOnWrite);
}

void UpdatePrivilegeHandler::CleanProfile(PObject& reply) { ProfileReload::CleanReceivedFiles(reply); }
