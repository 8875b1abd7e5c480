// SPDX-License-Identifier: MIT
#include "ports.h"

#include "transports.h"

#include <algorithm>
#include <cctype>

namespace tavrel::ports {

namespace {

char Fold(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Fold(x) == Fold(y); });
}

bool ContainsText(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char x, char y) { return Fold(x) == Fold(y); }) != text.end();
}

// The names a user may know a port by.
std::vector<std::string_view> Keys(const PortInfo& port) {
    std::vector<std::string_view> keys{port.name, port.client};
    if (!port.portName.empty()) {
        keys.push_back(port.portName);
    }
    if (port.transport == Transport::Jack) {
        if (const std::size_t colon = port.name.find(':'); colon != std::string::npos) {
            keys.push_back(std::string_view(port.name).substr(colon + 1));
        }
    }
    return keys;
}

bool StartsWithText(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

std::string Quoted(std::string_view given) {
    return '"' + std::string(given) + '"';
}

Resolved FromChoice(const Choice& choice, std::string_view given, Direction direction) {
    if (choice.port) {
        return {choice.port, {}};
    }
    if (choice.candidates.empty()) {
        return {std::nullopt,
                "no MIDI port named " + Quoted(given) +
                    (direction == Direction::Out ? " to send to" : " to receive from") +
                    "; --ports lists them"};
    }
    std::string names;
    for (const PortInfo& candidate : choice.candidates) {
        names += (names.empty() ? "" : ", ") + candidate.name;
    }
    return {std::nullopt,
            Quoted(given) + " names several ports: " + names + "; give one of them whole"};
}

std::vector<PortInfo> ListOne(Transport transport) {
    Listing listing;
    if (transport == Transport::Alsa) {
        ListAlsa(listing);
    } else if (transport == Transport::Jack) {
        ListJack(listing);
    }
    return std::move(listing.ports);
}

} // namespace

std::string_view TransportName(Transport transport) {
    switch (transport) {
    case Transport::Alsa:
        return "alsa";
    case Transport::Jack:
        return "jack";
    case Transport::Path:
        break;
    }
    return "path";
}

std::string_view DirectionName(Direction direction) {
    return direction == Direction::Out ? "out" : "in";
}

Listing ListPorts() {
    Listing listing;
    ListAlsa(listing);
    ListJack(listing);
    ListRawDevices(listing);
    return listing;
}

Choice Choose(std::span<const PortInfo> ports, std::string_view given, Direction direction) {
    std::vector<PortInfo> whole;
    std::vector<PortInfo> part;
    for (const PortInfo& port : ports) {
        if (port.direction != direction || given.empty()) {
            continue;
        }
        const std::vector<std::string_view> keys = Keys(port);
        if (std::any_of(keys.begin(), keys.end(),
                        [&](std::string_view k) { return SameText(k, given); })) {
            whole.push_back(port);
        } else if (std::any_of(keys.begin(), keys.end(),
                               [&](std::string_view k) { return ContainsText(k, given); })) {
            part.push_back(port);
        }
    }
    std::vector<PortInfo>& matches = whole.empty() ? part : whole;
    if (matches.size() == 1) {
        return {std::move(matches.front()), {}};
    }
    return {std::nullopt, std::move(matches)};
}

Resolved Resolve(std::string_view given, Direction direction, const Lister& list) {
    for (const Transport transport : {Transport::Alsa, Transport::Jack}) {
        const std::string prefix = std::string(TransportName(transport)) + ':';
        if (StartsWithText(given, prefix)) {
            const std::vector<PortInfo> ports = list(transport);
            return FromChoice(Choose(ports, given.substr(prefix.size()), direction), given,
                              direction);
        }
    }
    if (given.starts_with('/') || given.starts_with("./") || given.starts_with("../")) {
        return {PortInfo{std::string(given), Transport::Path, direction, {}, {}}, {}};
    }
    const std::vector<PortInfo> alsa = list(Transport::Alsa);
    const Choice choice = Choose(alsa, given, direction);
    if (choice.port || !choice.candidates.empty()) {
        return FromChoice(choice, given, direction);
    }
    const std::vector<PortInfo> jack = list(Transport::Jack);
    return FromChoice(Choose(jack, given, direction), given, direction);
}

Resolved Resolve(std::string_view given, Direction direction) {
    return Resolve(given, direction, ListOne);
}

std::unique_ptr<Output> OpenOutput(const PortInfo& port, std::string& error) {
    switch (port.transport) {
    case Transport::Alsa:
        return OpenAlsaOutput(port, error);
    case Transport::Jack:
        return OpenJackOutput(port, error);
    case Transport::Path:
        break;
    }
    return OpenPathOutput(port, error);
}

std::unique_ptr<Input> OpenInput(const PortInfo& port, std::string& error) {
    switch (port.transport) {
    case Transport::Alsa:
        return OpenAlsaInput(port, error);
    case Transport::Jack:
        return OpenJackInput(port, error);
    case Transport::Path:
        break;
    }
    return OpenPathInput(port, error);
}

} // namespace tavrel::ports
