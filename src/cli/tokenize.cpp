#include "cli/tokenize.h"

#include "cli/command.h"

namespace cli {
namespace {

// Gives a flag that needs a value the word after `*i`, when there is one.
void TakeNextWord(const std::vector<std::string>& words, size_t* i, Token* t) {
  if (*i + 1 < words.size()) {
    t->value = words[++*i];
    t->value_is_next_word = true;
  } else {
    t->missing_value = true;
  }
}

// Reads "-abc": each letter is a flag; the first that takes a value takes the rest of the word
// ("-nvalue", "-n=value") or, at the end of the word, the next word.
void ShortFlags(const Command& c, const std::vector<std::string>& words, size_t* i, std::vector<Token>* out) {
  std::string_view letters = std::string_view(words[*i]).substr(1);
  const size_t word = *i;
  while (!letters.empty()) {
    Token t{.kind = Token::Kind::kShortFlag, .word = word, .name = letters.substr(0, 1)};
    t.flag = c.LookupShortFlag(letters[0]);
    t.letters = letters;
    if (t.flag == nullptr) {
      // What follows an unknown letter cannot be read; alone, it takes a value like a long flag.
      if (letters.size() == 1) TakeNextWord(words, i, &t);
      letters = {};
    } else if (letters.size() > 2 && letters[1] == '=') {
      t.value = letters.substr(2);
      letters = {};
    } else if (!t.flag->TakesValue()) {
      letters.remove_prefix(1);
    } else if (letters.size() > 1) {
      t.value = letters.substr(1);
      letters = {};
    } else {
      TakeNextWord(words, i, &t);
      letters = {};
    }
    out->push_back(t);
  }
}

}  // namespace

std::vector<Token> Tokenize(const Command& c, const std::vector<std::string>& words) {
  std::vector<Token> out;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string_view s = words[i];
    if (s.size() < 2 || s[0] != '-') {
      out.push_back({.kind = Token::Kind::kArgument, .word = i});
    } else if (s == "--") {
      out.push_back({.kind = Token::Kind::kTerminator, .word = i});
      for (size_t j = i + 1; j < words.size(); ++j) out.push_back({.kind = Token::Kind::kArgument, .word = j});
      break;
    } else if (s[1] != '-') {
      ShortFlags(c, words, &i, &out);
    } else if (s[2] == '-' || s[2] == '=') {
      out.push_back({.kind = Token::Kind::kBadSyntax, .word = i});
    } else {
      const std::string_view body = s.substr(2);
      const size_t eq = body.find('=');
      Token t{.kind = Token::Kind::kLongFlag, .word = i, .name = body.substr(0, eq)};
      t.flag = c.LookupFlag(t.name);
      if (eq != std::string_view::npos) {
        t.value = body.substr(eq + 1);
      } else if (t.flag == nullptr || t.flag->TakesValue()) {
        TakeNextWord(words, &i, &t);
      }
      out.push_back(t);
    }
  }
  return out;
}

}  // namespace cli
