// Placeholders for the engine's session, queue-edit and system-integration operations, which live in
// PlayerManager+Session.cpp, PlayerManager+QueueEditing.cpp and PlayerManager+SystemIntegration.cpp.
// Each definition here goes away when its own file defines it.

#include "playback/PlayerManager.h"

namespace sondrel {

void PlayerManager::saveSession() {}
void PlayerManager::updateNowPlayingInfo() {}
void PlayerManager::clearNowPlayingInfo() {}
void PlayerManager::setupRemoteCommands() {}
void PlayerManager::handleTransitionModeChanged() {}
void PlayerManager::updateTrack(const Track&) {}

}  // namespace sondrel
