// The model files of the multiplayer players' third-person bodies (the
// level writers name the demo body under each).
#pragma once

// The third-person bodies: the co-op table by profile byte 183 (0-3), the
// competitive one by profile byte 201 (0-15, its first four the co-op ones).
inline constexpr const char* kCoopBodyModels[4] = {
    "AnimSkins\\Multiplayer_characters\\MP_Vexa\\MP_Vexa_F_2.amf",
    "AnimSkins\\Multiplayer_characters\\MP_Vexa\\MP_Vexa_M_3.amf",
    "AnimSkins\\Multiplayer_characters\\MP_Vexa\\MP_Vexa_M_4.amf",
    "AnimSkins\\Multiplayer_characters\\MP_Vexa\\MP_Vexa_M_5.amf",
};
inline constexpr const char* kDeathMatchBodyModels[16] = {
    "AnimSkins\\Multiplayer_characters\\MP_Vexa\\MP_Vexa_F_2.amf",
    "AnimSkins\\Multiplayer_characters\\MP_Vexa\\MP_Vexa_M_3.amf",
    "AnimSkins\\Multiplayer_characters\\MP_Vexa\\MP_Vexa_M_4.amf",
    "AnimSkins\\Multiplayer_characters\\MP_Vexa\\MP_Vexa_M_5.amf",
    "AnimSkins\\Multiplayer_characters\\MP_DrugCartel\\Drugcartel1_MP.amf",
    "AnimSkins\\Multiplayer_characters\\MP_DrugCartel\\Drugcartel2_MP.amf",
    "AnimSkins\\Multiplayer_characters\\MP_DrugCartel\\Drugcartel3_MP.amf",
    "AnimSkins\\Multiplayer_characters\\MP_DrugCartel\\Drugcartel4_MP.amf",
    "AnimSkins\\Multiplayer_characters\\MP_Street-gang\\Streetgang1_MP.amf",
    "AnimSkins\\Multiplayer_characters\\MP_Street-gang\\Streetgang2_MP.amf",
    "AnimSkins\\Multiplayer_characters\\MP_Street-gang\\Streetgang3_MP.amf",
    "AnimSkins\\Multiplayer_characters\\MP_Street-gang\\Streetgang4_MP.amf",
    "AnimSkins\\Multiplayer_characters\\MP_Kommandos\\Evil_Vexa_MP_1.amf",
    "AnimSkins\\Multiplayer_characters\\MP_Kommandos\\Evil_Vexa_MP_2.amf",
    "AnimSkins\\Multiplayer_characters\\MP_Kommandos\\Evil_Vexa_MP_3.amf",
    "AnimSkins\\Multiplayer_characters\\MP_Kommandos\\Evil_Vexa_MP_4.amf",
};
