// The message codes the player, its formation controller, the team agents
// and the NPCs exchange, defined once. The player side's name comes first;
// where the agents' code calls the same code by another name, that name is
// an alias of it.
#pragma once

namespace OrderWords {

// ---------------------------------------------------------------- formation
// The player tells its formation controller who its squad members are (id
// word the player's id; supplement INT count, then that many INT ids).
constexpr int MSG_FORMATION_SETUP = 0x40004;
constexpr int MSG_FORMATION_MEMBERS = MSG_FORMATION_SETUP;
// The position a formation member is to take (the router's waypoint code).
constexpr int MSG_FORMATION_POSITION = 0x30004;
// Fall in behind the leader; sent before each fall-in order.
constexpr int MSG_FORMATION_FALLIN = 0xe0004;
// A member has arrived at its formation position.
constexpr int MSG_FORMATION_ARRIVED = 0xc0004;
// A member is to forget its formation place.
constexpr int MSG_FORMATION_RESET = 0x1c0004;
// After assembly the leader tells each agent the other's id.
constexpr int MSG_AGENT_TEAMMATE = 0x2bc0400;
constexpr int MSG_TEAM_MEMBER = MSG_AGENT_TEAMMATE;
// A bouncing grenade (the landed NPC code's name first).
constexpr int MSG_GRENADE_BOUNCE = 0x24000;
constexpr int EVT_GRENADE_BOUNCE = MSG_GRENADE_BOUNCE;
constexpr int MSG_FLASHBANG = MSG_GRENADE_BOUNCE;

// ---------------------------------------------------------------- orders
// Category 0x80: the leader's orders to its agents.
constexpr int MSGCAT_ORDER = 0x80;
constexpr int MSG_ORDER_NONE = 0x000080;
constexpr int MSG_ORDER_ASSEMBLE = 0x010080;
constexpr int MSG_ORDER_FALLIN = 0x020080;
constexpr int MSG_ORDER_FALLIN_QUIET = 0x030080;
constexpr int MSG_ORDER_SELECT_AGENTS = 0x040080;
constexpr int MSG_ORDER_05 = 0x050080;
constexpr int MSG_ORDER_FALLIN_SIGNAL = 0x060080;
constexpr int MSG_ORDER_CANCEL = 0x070080;
constexpr int MSG_ORDER_GOAL_POSITION = 0x0a0080;
constexpr int MSG_ORDER_COVER = 0x0c0080;
constexpr int MSG_ORDER_0E = 0x0e0080;
constexpr int MSG_ORDER_MOVE = 0x0f0080;
constexpr int MSG_ORDER_DOOR_HACK = 0x140080;
constexpr int MSG_ORDER_15 = 0x150080;
constexpr int MSG_ORDER_DOOR_PICKLOCK = 0x160080;
constexpr int MSG_ORDER_17 = 0x170080;
constexpr int MSG_ORDER_ENTER_CLEAR = 0x1e0080;
// Stack positions A, B, A2, B2; the flagged set for the nearer agent.
constexpr int MSG_ORDER_ENTERCLEAR_POS = 0x1f0080;
constexpr int MSG_ORDER_ENTERCLEAR_POS_LAST = 0x220080;
constexpr int MSG_ORDER_ENTERCLEAR_POS_FLAGGED = 0x960080;
constexpr int MSG_ORDER_ENTERCLEAR_POS_FLAGGED_LAST = 0x990080;
constexpr int MSG_ORDER_ENTER_LIFT = 0x280080;
constexpr int MSG_ORDER_ENTERLIFT_POS = 0x290080;
constexpr int MSG_ORDER_ENTERLIFT_POS_LAST = 0x2c0080;
constexpr int MSG_ORDER_OPERATE = 0x320080;
constexpr int MSG_ORDER_DOORWAIT_GO = 0x330080;
constexpr int MSG_ORDER_STEALTH_FIRE = 0x3c0080;
constexpr int MSG_ORDER_DYNAMIC_FIRE = 0x3d0080;
constexpr int MSG_ORDER_DYNAMIC_FIRE_2 = 0x3e0080;
constexpr int MSG_ORDER_PRIMARY_WEAPON = 0x460080;
constexpr int MSG_ORDER_SECONDARY_WEAPON = 0x470080;
constexpr int MSG_ORDER_BREACH = 0x500080;
constexpr int MSG_ORDER_BREACH_POS = 0x510080;
constexpr int MSG_ORDER_BREACH_POS_LAST = 0x540080;
constexpr int MSG_ORDER_OPEN = 0x5a0080;
constexpr int MSG_ORDER_OPEN_POS = 0x5b0080;
constexpr int MSG_ORDER_OPEN_POS_LAST = 0x600080;
constexpr int MSG_ORDER_ROOM_CLEAR = 0x6e0080;
constexpr int MSG_ORDER_ROOM_MARK = 0x6f0080;
constexpr int MSG_ORDER_ROOM_NOT_CLEAR = 0x700080;
constexpr int MSG_ORDER_TARGET = 0x780080;
constexpr int MSG_ORDER_79 = 0x790080;
constexpr int MSG_ORDER_7B = 0x7b0080;
constexpr int MSG_ORDER_7C = 0x7c0080;
constexpr int MSG_ORDER_SNIPER_TARGET = 0x7d0080;
constexpr int MSG_ORDER_RESTRAIN = 0x7e0080;
constexpr int MSG_ORDER_GASMASK_ON = 0x820080;
constexpr int MSG_ORDER_GASMASK_OFF = 0x830080;
constexpr int MSG_ORDER_NIGHTVISION_ON = 0x840080;
constexpr int MSG_ORDER_NIGHTVISION_OFF = 0x850080;
constexpr int MSG_ORDER_REMOVE_MASK = 0x860080;

// ---------------------------------------------------------------- reports
// Category 0x100: the agents' reports to the leader (id word the agent's
// index).
constexpr int MSGCAT_AGENT_REPORT = 0x100;
constexpr int MSG_AGENT_ASSEMBLED = 0x10100;
constexpr int MSG_AGENT_ACTION = 0x20100;
constexpr int MSG_AGENT_HEALTH = 0x30100;
constexpr int MSG_AGENT_OPERATE = 0x40100;
constexpr int MSG_AGENT_TARGET = 0x50100;
constexpr int MSG_AGENT_06 = 0x60100;
constexpr int MSG_AGENT_DOORWAIT_READY = 0x70100;
constexpr int MSG_AGENT_DOOR_COUNT = 0x80100;
constexpr int MSG_AGENT_LIFT_READY = 0x90100;
constexpr int MSG_AGENT_DOORWAIT_ABORT = 0xa0100;

// ---------------------------------------------------------------- area events and lifts
// Category 0x1000: a level entity offers the leader a menu of four commands
// (id word the offering entity, four INT blocks); an empty slot's value; the
// menu's time-out, kept by the leader and then answered.
constexpr int MSG_AREA_EVENT_PROMPT = 0x41000;
constexpr int MSG_AREA_EVENT_NONE = 0x141000;
constexpr int MSG_AREA_EVENT_TIMED_OUT = 0x151000;
constexpr int MSG_AREA_EVENT_TIMEOUT = 0x161000;
// A lift asks the leader to board its agents (id word the lift); the leader
// tells the lift when both stand ready in it.
constexpr int MSG_LIFT_BOARD_REQUEST = 0xc0400;
constexpr int MSG_LIFT_BOARDED = 0xd0400;

} // namespace OrderWords
