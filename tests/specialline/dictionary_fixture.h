// A register dictionary camera for the dictionary tests: "OK" to a write, "AR" and the value's hex
// digits (low byte first for a two-byte register) to a read, from registers of its own.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "scripted_line.h"
#include "specialline/dictionary_models.h"

namespace zyra::testing_dictionary {

struct dictionary_camera : testing_line::scripted_line {
  std::map<std::string, std::string> readReplies;  // "igR002E" -> "AR96"

  dictionary_camera() {
    answer = [this](const std::string& command) -> std::optional<std::string> {
      if (auto it = readReplies.find(command); it != readReplies.end()) return it->second;
      return std::string("OK");
    };
  }

  std::unique_ptr<COMMANDS_Z50191> open(std::string_view model) {
    std::unique_ptr<COMMANDS_Z50191> dictionary = make_dictionary(model);
    if (dictionary) dictionary->m_sendRecv = bind();
    return dictionary;
  }

  // Opens the model and programs its start values, then forgets their traffic.
  std::unique_ptr<COMMANDS_Z50191> started(std::string_view model) {
    std::unique_ptr<COMMANDS_Z50191> dictionary = open(model);
    dictionary->init_registers();
    log.clear();
    return dictionary;
  }
};

}  // namespace zyra::testing_dictionary
