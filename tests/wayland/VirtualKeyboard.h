// The client side of the compositor's virtual keyboard protocol
// (zwp_virtual_keyboard_manager_v1, version 1), written out here because
// Debian 12 ships no description of it to generate it from. A virtual
// keyboard uploads its own keymap and reports its own modifiers.
#pragma once

#include <wayland-client.h>

#include <cstdint>

extern const wl_interface zwp_virtual_keyboard_manager_v1_interface;
extern const wl_interface zwp_virtual_keyboard_v1_interface;

struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

zwp_virtual_keyboard_v1* CreateVirtualKeyboard(zwp_virtual_keyboard_manager_v1* manager,
                                               wl_seat* seat);
void VirtualKeyboardKeymap(zwp_virtual_keyboard_v1* keyboard, uint32_t format, int32_t fd,
                           uint32_t size);
void VirtualKeyboardKey(zwp_virtual_keyboard_v1* keyboard, uint32_t time, uint32_t key,
                        uint32_t state);
void VirtualKeyboardModifiers(zwp_virtual_keyboard_v1* keyboard, uint32_t depressed,
                              uint32_t latched, uint32_t locked, uint32_t group);
void DestroyVirtualKeyboard(zwp_virtual_keyboard_v1* keyboard);
