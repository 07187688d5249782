// What needs no token: logging in, and the release version file.
#include <cstdio>
#include <random>

#include "resource.h"
#include "seed.h"

namespace sandbox {
namespace {

Reply Login(Call& call) {
  json::Result root = json::Parse(call.body);
  if (!IsObject(root)) return Error(400, "the body must be a JSON object with email and password");
  auto user = call.db.Rows("SELECT id, email, name, company_id, password FROM users WHERE email = ?",
                           {root.Get("email").String()});
  // An unknown address and a wrong password get the same answer. The empty check has to come
  // first, since user[0] exists only when a row was found.
  if (user.empty() || user[0][4] != root.Get("password").String()) {
    return Error(401, "invalid e-mail address or password");
  }
  std::random_device random;
  std::string token;
  // Four draws of eight hex digits make a token of 32 characters. The zero padding keeps that
  // length fixed: a draw of 7 adds "00000007".
  for (int i = 0; i < 4; ++i) {
    char part[16];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    token += part;
  }
  // The token is stored before the reply is built, tied to the user's id.
  call.db.Run("INSERT INTO tokens(token, user_id, created_at) VALUES(?, ?, ?)", {token, user[0][0], Now()});
  return JsonReply(200, Obj()
                            .Text("token", token)
                            .Text("user.email", user[0][1])
                            .Text("user.name", user[0][2])
                            .Text("user.companyId", user[0][3])
                            .Raw("documentGroupIds", JoinArray({json::EncodeString(kDocumentGroupId)}))
                            .str());
}

// Plain text with a closing newline, not JSON like the login reply.
Reply ReleaseVersion(Call& call) { return Reply{200, "text/plain; charset=utf-8", call.release_version + "\n"}; }

}  // namespace

const std::vector<Route>& AccountRoutes() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<Route> kRoutes = {
      {"POST", "/v1/login", Login, Route::Access::kOpen},
      {"GET", "/dist/tvane/VERSION", ReleaseVersion, Route::Access::kFile},
  };
  return kRoutes;
}

}  // namespace sandbox
