// SPDX-License-Identifier: MIT
#pragma once

// What each transport gives the dispatch in ports.cpp: its listing, and its two openers.

#include "ports.h"

#include <memory>
#include <string>

namespace tavrel::ports {

// Each appends its ports to listing, or one line to listing.absent when it cannot be asked.
void ListAlsa(Listing& listing);
void ListJack(Listing& listing);
// The raw MIDI devices of the sound cards, /dev/snd/midiC*D*, both ways.
void ListRawDevices(Listing& listing);

std::unique_ptr<Output> OpenAlsaOutput(const PortInfo& port, std::string& error);
std::unique_ptr<Input> OpenAlsaInput(const PortInfo& port, std::string& error);
std::unique_ptr<Output> OpenJackOutput(const PortInfo& port, std::string& error);
std::unique_ptr<Input> OpenJackInput(const PortInfo& port, std::string& error);
std::unique_ptr<Output> OpenPathOutput(const PortInfo& port, std::string& error);
std::unique_ptr<Input> OpenPathInput(const PortInfo& port, std::string& error);

// The name every client of ours registers under; the server may add a number to it.
inline constexpr const char* ClientName = "tavrel-convert";

} // namespace tavrel::ports
