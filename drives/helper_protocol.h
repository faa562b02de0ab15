// What the program and its helper volmar-ask (helper_process.h) say to each
// other through the helper's standard input and output. Both ends are built
// from the same sources for the same machine, so numbers travel as raw bytes;
// texts (mount points, labels, paths) travel as a length and their bytes,
// never through a shell or an argument list, so no name can change what the
// helper does.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "drives/machine_source.h"

namespace volmar {

struct VolumeFacts;
struct RootProbe;

namespace helper {

// The helper's first argument: which question it answers.
inline constexpr const char* VolumesQuestion = "volumes";
inline constexpr const char* RootQuestion = "root";

template <typename T>
void Put(std::string& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
bool Take(const std::string& in, std::size_t& pos, T& value)
{
    if (pos > in.size() || in.size() - pos < sizeof value)
        return false;
    std::memcpy(&value, in.data() + pos, sizeof value);
    pos += sizeof value;
    return true;
}

void PutText(std::string& out, const std::string& text);
bool TakeText(const std::string& in, std::size_t& pos, std::string& text);

// The volumes question: the machine to ask (the path of a machine file, or
// empty for the real machine) and the mounts, in order.
[[nodiscard]] std::string EncodeVolumesQuestion(const std::string& machineFile,
                                                const std::vector<MountEntry>& mounts);
[[nodiscard]] bool DecodeVolumesQuestion(const std::string& in, std::string& machineFile,
                                         std::vector<MountEntry>& mounts);

// One answer to the volumes question: the index of its mount and what the
// volume answered. Answers come in the order they are found.
[[nodiscard]] std::string EncodeVolumeAnswer(std::uint32_t index, const VolumeFacts& facts);
// The answers found in `in`, by index into a question of `count` mounts; an
// answer cut short by the end of `in` is left out.
[[nodiscard]] std::vector<std::optional<VolumeFacts>> DecodeVolumeAnswers(const std::string& in,
                                                                          std::size_t count);

[[nodiscard]] std::string EncodeRootAnswer(const RootProbe& probe);
[[nodiscard]] std::optional<RootProbe> DecodeRootAnswer(const std::string& in);

}  // namespace helper

}  // namespace volmar
