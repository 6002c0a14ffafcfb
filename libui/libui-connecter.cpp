/*
 * Gives every caller one shared hub.
 */
#include "libui/libui-connecter.h"

LibUIConnecter* LibUIConnecter::instance() {
  // The first caller's thread becomes the hub's Qt thread.
  static LibUIConnecter hub;
  return &hub;
}
