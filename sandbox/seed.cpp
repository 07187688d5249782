/*
 * Creates the database tables and fills them once with sample land records, in one transaction.
 * CreateAndSeed() passes a single Rng with a fixed start through the document, land validation and
 * company steps, so the order of the draws decides what each row holds. Documents come first,
 * because the autocompletes take their party names and the orders take their ids. NewId(),
 * AddDocument() and ReviseDocument() do not depend on the seeding and work on any database that
 * has these tables.
 */
#include "seed.h"

#include <array>
#include <cstdio>
#include <set>

#include "json/json.h"
#include "pdf.h"

namespace sandbox {
namespace {

// Runs at each start, which IF NOT EXISTS allows; a column added here does not reach a table that
// already exists. `seq` keeps the order of insertion for sorting, while `id` is the text key other
// tables refer to. search_results.document_id references nothing, so a stored search can still
// name a document that is gone. SQLite enforces REFERENCES and ON DELETE CASCADE only on
// connections where foreign keys are switched on.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sequences(name TEXT PRIMARY KEY, next INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS users(
  id INTEGER PRIMARY KEY, email TEXT NOT NULL UNIQUE COLLATE NOCASE, password TEXT NOT NULL,
  name TEXT NOT NULL, company_id TEXT);
CREATE TABLE IF NOT EXISTS tokens(
  token TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id), created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS document_groups(
  id TEXT PRIMARY KEY, name TEXT NOT NULL, county TEXT NOT NULL, state TEXT NOT NULL,
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS companies(id TEXT PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS orders(
  seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE,
  company_id TEXT NOT NULL REFERENCES companies(id),
  document_group_id TEXT NOT NULL REFERENCES document_groups(id), json TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS documents(
  seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE,
  document_group_id TEXT NOT NULL REFERENCES document_groups(id), json TEXT NOT NULL,
  version INTEGER NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS document_tags(
  document_id TEXT NOT NULL REFERENCES documents(id) ON DELETE CASCADE, position INTEGER NOT NULL,
  tag TEXT NOT NULL, PRIMARY KEY(document_id, position));
CREATE TABLE IF NOT EXISTS versions(
  document_id TEXT NOT NULL REFERENCES documents(id) ON DELETE CASCADE, version INTEGER NOT NULL,
  json TEXT NOT NULL, created_at TEXT NOT NULL, PRIMARY KEY(document_id, version));
CREATE TABLE IF NOT EXISTS assets(
  id TEXT PRIMARY KEY, document_id TEXT NOT NULL REFERENCES documents(id) ON DELETE CASCADE,
  kind TEXT NOT NULL, file_name TEXT NOT NULL, content_type TEXT NOT NULL, content BLOB NOT NULL,
  UNIQUE(document_id, kind));
CREATE TABLE IF NOT EXISTS batches(
  seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE,
  document_group_id TEXT NOT NULL REFERENCES document_groups(id), name TEXT NOT NULL,
  search_id TEXT, file_url TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS batch_documents(
  batch_id TEXT NOT NULL REFERENCES batches(id) ON DELETE CASCADE,
  document_id TEXT NOT NULL REFERENCES documents(id) ON DELETE CASCADE,
  position INTEGER NOT NULL, completed INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(batch_id, document_id));
CREATE TABLE IF NOT EXISTS searches(
  id TEXT PRIMARY KEY, document_group_id TEXT NOT NULL REFERENCES document_groups(id),
  query TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS search_results(
  search_id TEXT NOT NULL REFERENCES searches(id) ON DELETE CASCADE, position INTEGER NOT NULL,
  document_id TEXT NOT NULL, PRIMARY KEY(search_id, position));
CREATE TABLE IF NOT EXISTS autocompletes(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  document_group_id TEXT NOT NULL REFERENCES document_groups(id), type TEXT NOT NULL,
  value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS land_validation_types(
  id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS land_validations(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  document_group_id TEXT NOT NULL REFERENCES document_groups(id),
  type_id INTEGER NOT NULL REFERENCES land_validation_types(id), json TEXT NOT NULL);
)sql";

// splitmix64: the same stream of numbers for the same start on every machine.
class Rng {
 public:
  explicit Rng(uint64_t state) : state_(state) {}
  uint64_t Next() {
    // The sums and products wrap modulo 2^64, which is defined for unsigned types and part of the
    // algorithm. The state itself only steps by the constant; the mixing works on the copy `z`.
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. `n` must be positive, since 0 would be a division by zero, so Pick() needs
  // an array that is not empty.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  template <typename T, size_t N>
  const T& Pick(const std::array<T, N>& items) {
    return items[Below(static_cast<int>(N))];
  }

 private:
  uint64_t state_;
};

// Pick() takes a remainder by the array's length, so adding or reordering entries in these lists
// changes the seeded data. SeedLandValidations() also reads the first 14 surnames and given names
// by index, so neither list may become shorter than that.
constexpr std::array<std::string_view, 40> kSurnames = {
    "SMITH",    "JOHNSON",  "WILLIAMS", "BROWN",     "JONES",     "GARCIA",   "MILLER",
    "DAVIS",    "RODRIGUEZ", "MARTINEZ", "HERNANDEZ", "LOPEZ",    "GONZALEZ", "WILSON",
    "ANDERSON", "THOMAS",   "TAYLOR",   "MOORE",     "JACKSON",   "MARTIN",   "LEE",
    "PEREZ",    "THOMPSON", "WHITE",    "HARRIS",    "SANCHEZ",   "CLARK",    "RAMIREZ",
    "LEWIS",    "ROBINSON", "WALKER",   "YOUNG",     "ALLEN",     "KING",     "WRIGHT",
    "SCOTT",    "TORRES",   "NGUYEN",   "HILL",      "FLORES"};
constexpr std::array<std::string_view, 20> kGivenNames = {
    "JOHN",    "MARY",    "JAMES",   "PATRICIA", "ROBERT", "JENNIFER", "MICHAEL",
    "LINDA",   "WILLIAM", "ELIZABETH", "DAVID",  "BARBARA", "RICHARD", "SUSAN",
    "JOSEPH",  "JESSICA", "THOMAS",  "SARAH",    "CHARLES", "KAREN"};
constexpr std::array<std::string_view, 6> kLenders = {
    "FIRST NATIONAL BANK OF TEXAS", "LONE STAR MORTGAGE LLC",  "HILL COUNTRY CREDIT UNION",
    "WELLS FARGO BANK NA",          "BRAZOS VALLEY SAVINGS",   "PECAN STREET LENDING INC"};
// KindTag() looks for parts of these texts and SeedDocuments() compares some of them whole, so a
// renamed type has to be changed there too.
constexpr std::array<std::string_view, 12> kInstrumentTypes = {
    "WARRANTY DEED",      "WARRANTY DEED WITH VENDORS LIEN", "SPECIAL WARRANTY DEED",
    "DEED OF TRUST",      "RELEASE OF LIEN",                 "ASSIGNMENT OF DEED OF TRUST",
    "AFFIDAVIT OF HEIRSHIP", "EASEMENT",                     "QUITCLAIM DEED",
    "MECHANICS LIEN",     "ABSTRACT OF JUDGMENT",            "POWER OF ATTORNEY"};
struct City {
  std::string_view name, zip;
};
// City and zip code are picked as a pair, so a seeded address never mixes two cities.
constexpr std::array<City, 8> kCities = {{{"AUSTIN", "78701"},
                                          {"ROUND ROCK", "78664"},
                                          {"GEORGETOWN", "78626"},
                                          {"PFLUGERVILLE", "78660"},
                                          {"CEDAR PARK", "78613"},
                                          {"LEANDER", "78641"},
                                          {"HUTTO", "78634"},
                                          {"TAYLOR", "76574"}}};
constexpr std::array<std::string_view, 10> kStreets = {
    "OAK",       "ELM",       "MAIN",        "CEDAR",       "PECAN",
    "LIVE OAK",  "MESQUITE",  "BLUEBONNET",  "MILL CREEK",  "RANCH ROAD"};
constexpr std::array<std::string_view, 5> kStreetKinds = {"ST", "DR", "LN", "RD", "TRL"};
// SeedLandValidations() reads the first 20 by index, so at least that many must stay.
constexpr std::array<std::string_view, 30> kAdditions = {
    "OAK HILLS",         "BRUSHY CREEK ESTATES", "PECAN PARK",       "MILL CREEK RANCH",
    "BLUEBONNET MEADOWS", "SADDLE RIDGE",        "CEDAR BEND",       "LAKESIDE VILLAGE",
    "STONE GATE",        "WILLOW SPRINGS",       "HERITAGE OAKS",    "SUNSET RIDGE",
    "RIVER BEND",        "FOREST CREEK",         "WESTWOOD",         "MEADOW LAKE",
    "PALOMA RIDGE",      "TERAVISTA",            "SONOMA",           "CHANDLER CREEK",
    "VISTA OAKS",        "WOODLAND PARK",        "SPRING TRAILS",    "BERRY CREEK",
    "CRYSTAL FALLS",     "RANCHO SIENNA",        "BLOCK HOUSE CREEK", "AVERY RANCH",
    "BRUSHY CREEK NORTH", "OLD TOWN"};

std::string Str(std::string_view s) { return std::string(s); }

// Fills up with zeros on the left and cuts nothing: Pad(7, 2) is "07", Pad(12345, 4) is "12345".
std::string Pad(int n, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*d", width, n);
  return buf;
}

std::string PersonName(Rng& rng) {
  return Str(rng.Pick(kSurnames)) + ", " + Str(rng.Pick(kGivenNames));
}

// The tag for a kind of instrument, so that tag searches find documents of one kind.
std::string KindTag(std::string_view type) {
  // The order of the tests matters. "DEED OF TRUST" also contains "DEED", so it is tested first,
  // and "WARRANTY DEED WITH VENDORS LIEN" has to stop at "deeds" before the test for "LIEN".
  if (type.find("DEED OF TRUST") != std::string_view::npos) return "deeds-of-trust";
  if (type.find("DEED") != std::string_view::npos) return "deeds";
  if (type.find("LIEN") != std::string_view::npos || type.find("JUDGMENT") != std::string_view::npos)
    return "liens";
  return "other";
}

// What is kept of each finished document, so that a later release or assignment can find the deed
// of trust it refers to.
struct SeedDocument {
  std::string id, number, type, content;
};

// Adds each grantor and grantee name to `parties`; the set drops repeated names and hands them to
// SeedAutocompletes() in sorted order.
void SeedDocuments(Db& db, Rng& rng, std::set<std::string>* parties) {
  std::vector<SeedDocument> made;
  for (int i = 0; i < kSeedDocuments; ++i) {
    // The integer division stays below 9, so the years start at 2015, never go back as `i` grows
    // and end no later than 2023.
    int year = 2015 + i * 9 / kSeedDocuments;
    // Days end at 28, so the date exists in any month.
    std::string date = std::to_string(year) + "-" + Pad(1 + rng.Below(12), 2) + "-" +
                       Pad(1 + rng.Below(28), 2);
    std::string type = Str(rng.Pick(kInstrumentTypes));
    // The last part grows by 37 with each document, 001000, then 001037, so no two instrument
    // numbers are equal.
    std::string number = std::to_string(year) + "-" + Pad(1000 + i * 37, 6);
    std::string c;
    c = json::Set(c, "instrumentNumber", json::Value::Text(number));
    c = json::Set(c, "instrumentType", json::Value::Text(type));
    // Three documents share a book: 0 to 2 are in book 1100, 3 to 5 in book 1101.
    c = json::Set(c, "book", json::Value::Text(std::to_string(1100 + i / 3)));
    c = json::Set(c, "page", json::Value::Text(std::to_string(1 + rng.Below(600))));
    c = json::Set(c, "bookType", json::Value::Text("OPR"));
    c = json::Set(c, "recordingDate", json::Value::Text(date));
    c = json::Set(c, "fileNumber", json::Value::Text("GF" + std::to_string(year) + "-" +
                                                         Pad(rng.Below(10000), 4)));
    // The member is present in each document but has text only for a judgment. The extra draw
    // happens only then, so the type also shifts the random numbers that follow.
    c = json::Set(c, "caseNumber",
                  json::Value::Text(type == "ABSTRACT OF JUDGMENT"
                                        ? "C-1-CV-" + std::to_string(year) + "-" +
                                              Pad(rng.Below(10000), 6)
                                        : ""));
    bool lien = type == "DEED OF TRUST" || type == "RELEASE OF LIEN";
    int grantors = 1 + rng.Below(2);
    for (int g = 0; g < grantors; ++g) {
      // The lender's side depends on the type: a lender grants a release, and in a deed of trust
      // the lender is the grantee.
      std::string name = type == "RELEASE OF LIEN" ? Str(rng.Pick(kLenders)) : PersonName(rng);
      parties->insert(name);
      // The index -1 appends, so each turn adds a new object to the array.
      c = json::Set(c, "grantors.-1.name", json::Value::Text(name));
    }
    int grantees = lien ? 1 : 1 + rng.Below(2);
    for (int g = 0; g < grantees; ++g) {
      std::string name = type == "DEED OF TRUST" ? Str(rng.Pick(kLenders)) : PersonName(rng);
      parties->insert(name);
      c = json::Set(c, "grantees.-1.name", json::Value::Text(name));
    }
    const City& city = rng.Pick(kCities);
    std::string street = std::to_string(100 + rng.Below(9900)) + " " + Str(rng.Pick(kStreets)) +
                         " " + Str(rng.Pick(kStreetKinds));
    c = json::Set(c, "addresses.0.address1", json::Value::Text(street));
    c = json::Set(c, "addresses.0.city", json::Value::Text(city.name));
    c = json::Set(c, "addresses.0.state", json::Value::Text("TX"));
    c = json::Set(c, "addresses.0.zip_code", json::Value::Text(city.zip));
    std::string addition = Str(rng.Pick(kAdditions));
    std::string lot = std::to_string(1 + rng.Below(40));
    // Below(8) gives 0 to 7, so blocks run from A to H.
    std::string block = std::string(1, static_cast<char>('A' + rng.Below(8)));
    c = json::Set(c, "additions.0.addition", json::Value::Text(addition));
    c = json::Set(c, "additions.0.lot", json::Value::Text(lot));
    c = json::Set(c, "additions.0.block", json::Value::Text(block));
    c = json::Set(c, "legalDescription",
                  json::Value::Text("LOT " + lot + ", BLOCK " + block + ", " + addition +
                                    ", AN ADDITION IN WILLIAMSON COUNTY, TEXAS"));
    // Releases and assignments point at the latest deed of trust before them.
    c = json::Set(c, "related", json::Value::Raw("[]"));
    // `made` holds only earlier documents, as the current one is added at the end of the turn, so
    // none can point at itself. Walking backwards finds the newest deed of trust first; if there
    // is none yet, `related` stays an empty array.
    if (type == "RELEASE OF LIEN" || type == "ASSIGNMENT OF DEED OF TRUST") {
      for (auto it = made.rbegin(); it != made.rend(); ++it) {
        if (it->type != "DEED OF TRUST") continue;
        c = json::Set(c, "related.0.instrumentNumber", json::Value::Text(it->number));
        c = json::Set(c, "related.0.instrumentType", json::Value::Text(it->type));
        break;
      }
    }
    std::vector<std::string> tags = {KindTag(type), std::to_string(year)};
    // Both conditions hold when `i` is a multiple of 35, 0 included, and such a document carries
    // four tags.
    if (i % 5 == 0) tags.push_back("needs-review");
    if (i % 7 == 0) tags.push_back("verified");

    // The id depends on `i` alone and takes nothing from `rng`, so it stays the same when the
    // draws above change. SeedCompany() numbers its orders from another start, which keeps the two
    // ranges apart.
    std::string id = Uuid(0x5eed0000ULL + i);
    std::string when = date + "T15:30:00Z";
    if (i % 3 == 0) {
      // The first recording of every third document had the page wrong; version 2 fixes it.
      std::string first = json::Set(c, "page", json::Value::Text("0"));
      // Version 1 is stored with page "0" and version 2 with the full content an hour and a
      // quarter later. Both stay in `versions`, while the PDF is rebuilt from the second.
      AddDocument(db, kDocumentGroupId, id, first, tags, when);
      ReviseDocument(db, id, c, date + "T16:45:00Z");
    } else {
      AddDocument(db, kDocumentGroupId, id, c, tags, when);
    }
    made.push_back({id, number, type, c});
  }
}

// The party names come from the seeded documents, so each of them leads to at least one document.
// The other values are whole lists, whether or not a document uses them.
void SeedAutocompletes(Db& db, const std::set<std::string>& parties) {
  auto add = [&](std::string_view type, std::string_view value) {
    db.Run("INSERT INTO autocompletes(document_group_id, type, value) VALUES(?, ?, ?)",
           {kDocumentGroupId, type, value});
  };
  for (const City& city : kCities) add("city", city.name);
  for (std::string_view addition : kAdditions) add("addition", addition);
  for (std::string_view type : kInstrumentTypes) add("instrumentType", type);
  for (std::string_view street : kStreets) add("street", street);
  for (const std::string& party : parties) add("party", party);
}

void SeedLandValidations(Db& db, Rng& rng) {
  // On an empty table AUTOINCREMENT numbers these 1, 2 and 3 in this order, and the calls of `add`
  // below rely on those numbers as type ids.
  for (std::string_view type : {"Plat", "Replat", "Survey"}) {
    db.Run("INSERT INTO land_validation_types(name) VALUES(?)", {type});
  }
  auto add = [&](int type_id, const std::string& addition) {
    std::string j;
    j = json::Set(j, "addition", json::Value::Text(addition));
    j = json::Set(j, "county", json::Value::Text("WILLIAMSON"));
    j = json::Set(j, "platBook", json::Value::Text(std::to_string(10 + rng.Below(90))));
    j = json::Set(j, "platPage", json::Value::Text(std::to_string(1 + rng.Below(300))));
    j = json::Set(j, "lots", json::Value::Int(8 + rng.Below(120)));
    db.Run("INSERT INTO land_validations(document_group_id, type_id, json) VALUES(?, ?, ?)",
           {kDocumentGroupId, type_id, j});
  };
  // One plat for each addition, then replats for the first 20 additions, then 14 surveys.
  for (std::string_view addition : kAdditions) add(1, Str(addition));
  for (size_t i = 0; i < 20; ++i) add(2, Str(kAdditions[i]) + " REPLAT");
  for (size_t i = 0; i < 14; ++i) {
    // The abstract numbers step by 23, from 100 for the first survey to 399 for the last.
    add(3, Str(kGivenNames[i]) + " " + Str(kSurnames[i]) + " SURVEY, ABSTRACT " +
               std::to_string(100 + i * 23));
  }
}

void SeedCompany(Db& db, Rng& rng) {
  db.Run("INSERT INTO companies(id, name) VALUES(?, ?)", {kCompanyId, "Lone Star Title Co."});
  constexpr std::array<std::string_view, 3> kStatuses = {"open", "completed", "cancelled"};
  // Needs the documents to be in place: with no rows, the remainder by docs.size() below would
  // divide by zero.
  auto docs = db.Rows("SELECT id FROM documents ORDER BY seq LIMIT 40");
  for (int i = 0; i < 8; ++i) {
    std::string id = Uuid(0x0dde0000ULL + i);
    std::string o;
    o = json::Set(o, "id", json::Value::Text(id));
    o = json::Set(o, "orderNumber", json::Value::Text("ORD-2024-" + Pad(101 + i, 4)));
    o = json::Set(o, "companyId", json::Value::Text(kCompanyId));
    o = json::Set(o, "documentGroupId", json::Value::Text(kDocumentGroupId));
    // The statuses take turns, so the eight orders are three open, three completed and two
    // cancelled.
    o = json::Set(o, "status", json::Value::Text(kStatuses[i % 3]));
    o = json::Set(o, "requestedBy", json::Value::Text(kUserEmail));
    // Builds month and day from single digits: order 0 is dated 2024-01-10 and order 7 2024-08-17.
    // From a tenth order on, the month would get three digits.
    o = json::Set(o, "createdAt",
                  json::Value::Text("2024-0" + std::to_string(1 + i) + "-1" +
                                    std::to_string(i) + "T09:00:00Z"));
    int count = 1 + rng.Below(4);
    for (int d = 0; d < count; ++d) {
      // Order `i` starts at document 5 * i and takes at most four, so with 40 documents no two
      // orders share one. The remainder wraps the index when there are fewer.
      o = json::Set(o, "documentIds.-1", json::Value::Text(docs[(i * 5 + d) % docs.size()][0]));
    }
    // Raw writes the number as spelled, keeping its two decimals: three documents give 15.00.
    o = json::Set(o, "fee", json::Value::Raw(std::to_string(5 * count) + ".00"));
    db.Run("INSERT INTO orders(id, company_id, document_group_id, json) VALUES(?, ?, ?, ?)",
           {id, kCompanyId, kDocumentGroupId, o});
  }
}

}  // namespace

// The result depends on `n` alone, so equal numbers give equal ids. Two draws fill the hex digits;
// the fixed 4 marks UUID version 4, and 0x8000 over 14 random bits sets the variant, so the fourth
// group starts with 8, 9, a or b. The text has 36 characters and fits the buffer with its final
// zero.
std::string Uuid(uint64_t n) {
  Rng rng(n);
  uint64_t a = rng.Next(), b = rng.Next();
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-%04x-4%03x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xffff), static_cast<unsigned>(a & 0xfff),
                static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3fff)),
                static_cast<unsigned long long>(b & 0xffffffffffffULL));
  return buf;
}

// Each kind has its own counter, which starts at 1 and is raised by the same statement afterwards.
// Raising and reading are two steps, so they belong in one transaction; a writer between them
// could lead two callers to the same number.
std::string NewId(Db& db, std::string_view kind) {
  db.Run("INSERT INTO sequences(name, next) VALUES(?, 1) "
         "ON CONFLICT(name) DO UPDATE SET next = next + 1",
         {kind});
  uint64_t n = std::stoull(db.Scalar("SELECT next FROM sequences WHERE name = ?", {kind}));
  // Hashes the kind into a start value, so that the first search and the first asset, both with
  // counter 1, get different ids. The cast keeps bytes above 127 from being extended with their
  // sign.
  uint64_t h = 1469598103934665603ULL;
  for (char c : kind) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return Uuid(h + n);
}

// Stores the document as version 1, with the same content in `versions`. The documents row has to
// come first, because the version, the tags and the PDF reference it.
void AddDocument(Db& db, std::string_view group, const std::string& id, const std::string& content,
                 const std::vector<std::string>& tags, const std::string& when) {
  db.Run("INSERT INTO documents(id, document_group_id, json, version, created_at, updated_at) "
         "VALUES(?, ?, ?, 1, ?, ?)",
         {id, group, content, when, when});
  db.Run("INSERT INTO versions(document_id, version, json, created_at) VALUES(?, 1, ?, ?)",
         {id, content, when});
  for (size_t i = 0; i < tags.size(); ++i) {
    // The position keeps the order of the tags and is part of the key, so a repeated tag does not
    // clash.
    db.Run("INSERT INTO document_tags(document_id, position, tag) VALUES(?, ?, ?)",
           {id, static_cast<int64_t>(i), tags[i]});
  }
  // Empty content asks for the PDF alone, so the version stays 1.
  ReviseDocument(db, id, "", when);
}

// Replaces the whole JSON when `content` has text, and does not merge it into the old one. With
// empty content it reads the stored JSON back and changes neither version nor history. Either way
// the PDF is then built from the current JSON.
void ReviseDocument(Db& db, const std::string& id, const std::string& content,
                    const std::string& when) {
  std::string current = content;
  if (content.empty()) {
    current = db.Scalar("SELECT json FROM documents WHERE id = ?", {id});
  } else {
    db.Run("UPDATE documents SET json = ?, version = version + 1, updated_at = ? WHERE id = ?",
           {content, when, id});
    // Copies the row just updated, so the history gets the new version number and time. Run before
    // the UPDATE, it would copy the old version again and break the primary key.
    db.Run("INSERT INTO versions(document_id, version, json, created_at) "
           "SELECT id, version, json, updated_at FROM documents WHERE id = ?",
           {id});
  }
  auto text = [&](std::string_view path) { return json::Get(current, path).String(); };
  std::string number = text("instrumentNumber");
  std::string pdf = MakePdf({
      "TERRAVANE SANDBOX - SAMPLE RECORDED INSTRUMENT",
      "Instrument number: " + number,
      "Instrument type: " + text("instrumentType"),
      "Book " + text("book") + ", page " + text("page") + " (" + text("bookType") + ")",
      "Recorded: " + text("recordingDate"),
      "Grantor: " + text("grantors.0.name"),
      "Grantee: " + text("grantees.0.name"),
      text("legalDescription"),
  });
  // A document without an instrument number gets its id as file name.
  std::string file_name = (number.empty() ? id : number) + ".pdf";
  // Run() returns the number of rows changed, so 0 means the document has no PDF yet. A revision
  // updates the existing row, which keeps the asset's id the same from version to version.
  if (db.Run("UPDATE assets SET content = ?, file_name = ? WHERE document_id = ? AND kind = 'pdf'",
             {pdf, file_name, id}) == 0) {
    db.Run("INSERT INTO assets(id, document_id, kind, file_name, content_type, content) "
           "VALUES(?, ?, 'pdf', ?, 'application/pdf', ?)",
           {NewId(db, "asset"), id, file_name, pdf});
  }
}

void CreateAndSeed(Db& db) {
  db.Exec(kSchema);
  // Later starts end here, so data changed since the seeding stay as they are.
  if (!db.Scalar("SELECT value FROM meta WHERE key = 'seeded'").empty()) return;
  // IMMEDIATE takes SQLite's write lock at once, instead of at the first INSERT.
  db.Exec("BEGIN IMMEDIATE");
  try {
    Rng rng(20240115);
    db.Run("INSERT INTO document_groups(id, name, county, state, created_at) "
           "VALUES(?, 'Williamson County Title Plant', 'WILLIAMSON', 'TX', '2015-01-02T08:00:00Z')",
           {kDocumentGroupId});
    std::set<std::string> parties;
    SeedDocuments(db, rng, &parties);
    SeedAutocompletes(db, parties);
    SeedLandValidations(db, rng);
    SeedCompany(db, rng);
    db.Run("INSERT INTO users(email, password, name, company_id) VALUES(?, ?, 'Demo User', ?)",
           {kUserEmail, kUserPassword, kCompanyId});
    // The marker is part of the same transaction, so a failed seeding leaves neither marker nor
    // partial rows, and the next start tries again.
    db.Run("INSERT INTO meta(key, value) VALUES('seeded', '1')");
    db.Exec("COMMIT");
  } catch (...) {
    // Undoes the partial seeding, then passes the error on to the caller.
    db.Exec("ROLLBACK");
    throw;
  }
}

}  // namespace sandbox
