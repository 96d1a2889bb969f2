// The bridge's 2D sprites: thin wrappers over the back end's T2dSprite that
// place it in the GS's screen coordinates and depth range.
#pragma once

class T2dSprite;

namespace Vorn {

// A sprite of size 0 x 0 on the named texture of the package handle (0xF00:
// every package), in the game data's sprite renderer; null when no package
// holds the texture.
T2dSprite* QIBCreateSprite(const char* name, int handle, bool perVertexColour);
void QIBDeleteSprite(T2dSprite* sprite);
// Colours are given 0-255 and stored halved (0x80 is full on the GS).
void QIBSpriteTint(T2dSprite* sprite, int r, int g, int b, int a);
void QIBSetVertexColour(T2dSprite* sprite, int vertex, int r, int g, int b, int a);
// Screen pixels to the GS's offset coordinates (frame or field mode). A
// vertex number outside 0-3 is ignored.
void QIBSetSpriteVertexPosition(T2dSprite* sprite, int vertex, float x, float y);
void QIBSetSpriteVertexUV(T2dSprite* sprite, int vertex, float u, float v);
void QIBEnable(T2dSprite* sprite, bool on);
// z from 0 to 1 into the nearest eighth of the depth range; z outside 0-1
// (or not a number) is held to it.
void QIBSetZ(T2dSprite* sprite, float z);
int QIBSpriteGetWidth(T2dSprite* sprite);
int QIBSpriteGetHeight(T2dSprite* sprite);

} // namespace Vorn
