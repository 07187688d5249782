/*
 * Turns a JSON search query into lists of wanted texts and tests document content against them.
 * Parse() has to succeed first; Matches() then checks tags, addresses, recording data, parties and
 * subdivisions in that order and stops at the first group that fails. Names and address parts
 * match as substrings in either case, recording data match as whole texts in either case, and tags
 * match exactly.
 */
#include "search.h"

#include <algorithm>
#include <cctype>

#include "base/text.h"
#include "json/json.h"

namespace sandbox {
namespace {

bool ContainsIgnoringCase(std::string_view text, std::string_view wanted) {
  return base::LowerAscii(text).find(base::LowerAscii(wanted)) != std::string::npos;
}

// The texts at `member` of each element of the array at `array` in the content.
std::vector<std::string> Texts(std::string_view content, std::string_view array,
                               std::string_view member) {
  std::vector<std::string> out;
  json::Get(content, array).ForEach([&](std::string_view, const json::Result& element) {
    out.push_back(element.Get(member).String());
    return true;
  });
  return out;
}

bool AnyContains(const std::vector<std::string>& texts, std::string_view wanted) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return ContainsIgnoringCase(t, wanted); });
}

bool AddressMatches(const json::Result& address,
                    const std::vector<std::pair<std::string, std::string>>& wanted) {
  // The wanted members must all match within this one address; a city from one address and a zip
  // code from another do not add up.
  return std::all_of(wanted.begin(), wanted.end(), [&](const auto& w) {
    return ContainsIgnoringCase(address.Get(w.first).String(), w.second);
  });
}

bool RecordingMatches(std::string_view content,
                      const std::vector<std::pair<std::string, std::string>>& wanted) {
  std::string date = NormalizeDate(json::Get(content, "recordingDate").String());
  return std::all_of(wanted.begin(), wanted.end(), [&](const auto& w) {
    // The two bounds are tested against recordingDate and are inclusive; any other name is looked
    // up as a member of the content.
    if (w.first == "dateFrom" || w.first == "dateTo") {
      std::string bound = NormalizeDate(w.second);
      // A date in neither known form fails the element instead of dropping the condition.
      if (bound.empty() || date.empty()) return false;
      // Normalized dates have a fixed width with the year first, so comparing strings compares
      // dates: "2019-04-12" <= "2019-04-30".
      return w.first == "dateFrom" ? date >= bound : date <= bound;
    }
    return base::EqualsIgnoreCase(json::Get(content, w.first).String(), w.second);
  });
}

}  // namespace

std::string NormalizeDate(std::string_view t) {
  // Does no bounds check, so the size test must stand before it in each condition below.
  auto digits = [&](size_t from, size_t n) {
    return std::all_of(t.begin() + from, t.begin() + from + n,
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  };
  // A time after the date is cut off: "2019-04-12T15:30:00Z" gives "2019-04-12".
  if (t.size() >= 10 && digits(0, 4) && t[4] == '-' && digits(5, 2) && t[7] == '-' &&
      digits(8, 2)) {
    return std::string(t.substr(0, 10));
  }
  if (t.size() == 10 && digits(0, 2) && t[2] == '/' && digits(3, 2) && t[5] == '/' &&
      digits(6, 4)) {
    // Reorders month, day and year: "04/30/2019" becomes "2019-04-30".
    return std::string(t.substr(6, 4)) + "-" + std::string(t.substr(0, 2)) + "-" +
           std::string(t.substr(3, 2));
  }
  return "";
}

bool SearchQuery::Parse(std::string_view query, std::string* error) {
  json::Result root = json::Parse(query);
  if (!root.Exists() || root.kind() != json::Kind::kObject) {
    *error = "the search query must be a JSON object";
    return false;
  }
  json::Result params = root.Get("queryParams");
  if (!params.Exists() || params.kind() != json::Kind::kObject) {
    *error = "the search query must hold an object queryParams";
    return false;
  }
  params.Get("tags").ForEach([&](std::string_view, const json::Result& tag) {
    tags_.push_back(tag.String());
    return true;
  });
  auto read = [&](std::string_view name, std::vector<Element>* out, bool* given) {
    json::Result array = params.Get(name);
    *given = array.Exists() && array.kind() == json::Kind::kArray;
    array.ForEach([&](std::string_view, const json::Result& element) {
      Element e;
      element.ForEach([&](std::string_view member, const json::Result& value) {
        std::string text = value.String();
        // A blank field sets no condition. If it were kept, RecordingMatches() would demand that
        // the document's text be empty too.
        if (!text.empty()) e.emplace_back(std::string(member), text);
        return true;
      });
      out->push_back(std::move(e));
      return true;
    });
  };
  read("addresses", &addresses_, &has_addresses_);
  read("recordingInfos", &recording_infos_, &has_recording_infos_);
  read("parties", &parties_, &has_parties_);
  read("subdivisions", &subdivisions_, &has_subdivisions_);
  // A negative limit becomes 0, which means no cap.
  limit_ = std::max<int64_t>(0, root.Get("customLimit").Int());
  return true;
}

bool SearchQuery::Matches(std::string_view content, const std::vector<std::string>& tags) const {
  for (const std::string& tag : tags_) {
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) return false;
  }
  // A group that is absent or has no elements restricts nothing; otherwise one matching element is
  // enough.
  auto any = [](bool given, const std::vector<Element>& elements, auto&& match) {
    return !given || elements.empty() || std::any_of(elements.begin(), elements.end(), match);
  };
  if (!any(has_addresses_, addresses_, [&](const Element& e) {
        bool found = false;
        json::Get(content, "addresses").ForEach([&](std::string_view, const json::Result& a) {
          found = AddressMatches(a, e);
          // Stops at the first match, since the next address would overwrite `found`.
          return !found;
        });
        return found;
      })) {
    return false;
  }
  if (!any(has_recording_infos_, recording_infos_,
           [&](const Element& e) { return RecordingMatches(content, e); })) {
    return false;
  }
  if (!any(has_parties_, parties_, [&](const Element& e) {
        return std::all_of(e.begin(), e.end(), [&](const auto& w) {
          if (w.first == "grantorName") return AnyContains(Texts(content, "grantors", "name"), w.second);
          if (w.first == "granteeName") return AnyContains(Texts(content, "grantees", "name"), w.second);
          // Other member names put no condition on the document.
          return true;
        });
      })) {
    return false;
  }
  return any(has_subdivisions_, subdivisions_, [&](const Element& e) {
    return std::all_of(e.begin(), e.end(), [&](const auto& w) {
      return w.first != "addition" || AnyContains(Texts(content, "additions", "addition"), w.second);
    });
  });
}

}  // namespace sandbox
