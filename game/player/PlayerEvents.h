// World events the player registers and hears, defined once here.
#pragma once

namespace PlayerEvents {
// Registered when the player fires: a covert (silenced) weapon or any other.
constexpr int EVT_COVERT_FIRE = 0x200;
constexpr int EVT_ASSAULT_FIRE = 0x10200;
// A shaped charge went off (the flash-bang is the grenade's, the explosion
// the explosion's).
constexpr int EVT_SHAPED_CHARGE = 0x210200;
// The player's own mailbox: a glow stick removes itself on this order.
constexpr int MSG_ORDER_ROOM_MARK = 0x6f0080;
} // namespace PlayerEvents
