// Token names of the grammar and the words a reader knows them by.
#include "cli/messages.h"

#include <cctype>
#include <cstring>
#include <iterator>

namespace cli {

namespace {

// Rewords parser messages by swapping the grammar's token names for words a person can read.
// forPeople walks the message from left to right; where a word may begin, it searches kWords for
// an entry that fits as a whole word, then either replaces the match and skips it or copies one
// character. partOfName decides where words begin and end. The table is constant, so calls share
// no changeable state.
struct Word {
    const char* token;
    const char* text;
};

// Operators and keywords are quoted as they are written.
constexpr Word kWords[] = {
    {"$end", "end of text"},
    {"end of file", "end of text"},
    {"$undefined", "an unknown symbol"},
    {"T_ERROR", "an unknown symbol"},
    {"T_ID", "a name"},
    {"T_TYPENAME", "a type name"},
    {"T_NAT", "a number"},
    {"T_ASSIGNMENT", "'='"},
    {"T_ASSPLUS", "'+='"},
    {"T_ASSMINUS", "'-='"},
    {"T_ASSMULT", "'*='"},
    {"T_ASSDIV", "'/='"},
    {"T_ASSMOD", "'%='"},
    {"T_ASSOR", "'|='"},
    {"T_ASSAND", "'&='"},
    {"T_ASSXOR", "'^='"},
    {"T_ASSLSHIFT", "'<<='"},
    {"T_ASSRSHIFT", "'>>='"},
    {"T_EXCLAM", "'!'"},
    {"T_INCREMENT", "'++'"},
    {"T_DECREMENT", "'--'"},
    {"T_PLUS", "'+'"},
    {"T_MINUS", "'-'"},
    {"T_MULT", "'*'"},
    {"T_DIV", "'/'"},
    {"T_MOD", "'%'"},
    {"T_MIN", "'<?'"},
    {"T_MAX", "'>?'"},
    {"T_OR", "'|'"},
    {"T_XOR", "'^'"},
    {"T_LSHIFT", "'<<'"},
    {"T_RSHIFT", "'>>'"},
    {"T_BOOL_AND", "'&&'"},
    {"T_BOOL_OR", "'||'"},
    {"T_KW_AND", "'and'"},
    {"T_KW_OR", "'or'"},
    {"T_KW_IMPLY", "'imply'"},
    {"T_KW_NOT", "'not'"},
    {"T_LT", "'<'"},
    {"T_LEQ", "'<='"},
    {"T_EQ", "'=='"},
    {"T_NEQ", "'!='"},
    {"T_GEQ", "'>='"},
    {"T_GT", "'>'"},
    {"T_FOR", "'for'"},
    {"T_WHILE", "'while'"},
    {"T_DO", "'do'"},
    {"T_IF", "'if'"},
    {"T_ELSE", "'else'"},
    {"T_RETURN", "'return'"},
    {"T_BREAK", "'break'"},
    {"T_CONTINUE", "'continue'"},
    {"T_SWITCH", "'switch'"},
    {"T_CASE", "'case'"},
    {"T_DEFAULT", "'default'"},
    {"T_CHAN_PRIORITY", "'chan_priority'"},
    {"T_PROC_PRIORITY", "'proc_priority'"},
    {"T_TYPEDEF", "'typedef'"},
    {"T_STRUCT", "'struct'"},
    {"T_CONST", "'const'"},
    {"T_OLDCONST", "'const'"},
    {"T_URGENT", "'urgent'"},
    {"T_BROADCAST", "'broadcast'"},
    {"T_TRUE", "'true'"},
    {"T_FALSE", "'false'"},
    {"T_META", "'meta'"},
    {"T_SYSTEM", "'system'"},
    {"T_PROCESS", "'process'"},
    {"T_STATE", "'state'"},
    {"T_COMMIT", "'commit'"},
    {"T_INIT", "'init'"},
    {"T_TRANS", "'trans'"},
    {"T_ARROW", "'->'"},
    {"T_SELECT", "'select'"},
    {"T_GUARD", "'guard'"},
    {"T_SYNC", "'sync'"},
    {"T_ASSIGN", "'assign'"},
    {"T_BEFORE", "'before_update'"},
    {"T_AFTER", "'after_update'"},
    {"T_PROGRESS", "'progress'"},
    {"T_DEADLOCK", "'deadlock'"},
    {"T_EF", "'E<>'"},
    {"T_EG", "'E[]'"},
    {"T_AF", "'A<>'"},
    {"T_AG", "'A[]'"},
    {"T_LEADSTO", "'-->'"},
    {"T_QUIT", "'quit'"},
    {"'\\n'", "end of line"},
    {"std::bad_alloc", "out of memory"},
};

// The cast is needed because isalnum is undefined for negative values, which a plain char can hold
// for non-ASCII bytes. '$' counts as part of a name so that "$end" is bounded like the T_ names.
bool partOfName(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$'; }

}  // namespace

// Replacements go to a separate string and are not scanned again. In "unexpected T_ID" eleven
// characters are copied one by one, then "a name" is added.
std::string forPeople(const std::string& message) {
    std::string result;
    std::size_t at = 0;
    while (at < message.size()) {
        const Word* match = nullptr;
        // Whole words only, so that T_OR does not eat the front of T_ORDER.
        if (at == 0 || !partOfName(message[at - 1])) {
            for (const Word& w : kWords) {
                const std::size_t n = std::strlen(w.token);
                // Near the end of the message compare looks at fewer than n characters, so a
                // longer token simply fails to match.
                if (message.compare(at, n, w.token) != 0) continue;
                // The end is checked only for tokens that end in a name character: T_ASSIGN is
                // refused in T_ASSIGNMENT because 'M' follows, while the quoted '\n' matches
                // whatever comes next.
                if (at + n < message.size() && partOfName(message[at + n]) && partOfName(w.token[n - 1])) continue;
                match = &w;
                break;
            }
        }
        if (match != nullptr) {
            result += match->text;
            // Table tokens are not empty, so each match moves forward and the loop ends.
            at += std::strlen(match->token);
        } else {
            result += message[at++];
        }
    }
    return result;
}

}  // namespace cli
