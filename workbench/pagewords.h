#pragma once
// A command's refusal in the words of the page that ran it for the user:
// no program name, no pointer to a command's help, options named as the
// page's fields, file names as the page shows them, and the values as the
// user typed them (a list the command joined with commas is given back
// with spaces).
#include <string>
#include <utility>
#include <vector>

// names: what the line says ("--trials", "\"experiment.json\"") and what the
// page calls it ("Trials", "e.json"), in that order of trial.
std::string InPageWords(std::string line, const std::vector<std::pair<std::string, std::string>>& names);
