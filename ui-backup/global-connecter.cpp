/*
 * Makes the hub on the first getInstance call and shares it afterwards.
 */
#include "ui-backup/global-connecter.h"

GlobalConnecter* GlobalConnecter::getInstance() {
  static GlobalConnecter hub;
  return &hub;
}

GlobalConnecter::GlobalConnecter() : QObject(nullptr) {}

GlobalConnecter::~GlobalConnecter() = default;
