// The folders' .htaccess files as projects ship them, served by the program
// from a copy of the assembled tree with real php-cgi. The expected answers
// are those of Apache with mod_php (AllowOverride All) on the same files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FolderRulesSite.h"
#include "TreeProgram.h"

namespace {

// "METHOD /target" with optional "|Header: value" lines; the answer's status,
// a text its body (or a redirect's Location) holds and one it never holds.
struct Row {
  std::string request;
  int status;
  std::string shows;
  std::string never = "PROTECTED";
};

class TreeFolderRules : public SharedTreeTest<TreeFolderRules> {
 public:
  static void Prepare(const TreeProgram& tree) {
    WriteFrameworkSites(tree);
    WriteProtectedSites(tree);
    WriteAliasAndTargetSites(tree);
  }
  // The first PHP page starts php-cgi, which a loaded machine may take
  // longer for than a row waits.
  static bool Ready(const TreeProgram& tree) {
    httptest::Client client(tree.port);
    return client.Send(httptest::Get("/lim/x.php")) &&
           client.Read(false, std::chrono::seconds(30)).status == 200;
  }

 protected:
  static void ExpectRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.request);
      std::string head = row.request, extra;
      for (std::size_t bar; (bar = head.rfind('|')) != std::string::npos; head.erase(bar))
        extra = head.substr(bar + 1) + "\r\n" + extra;
      const std::size_t blank = head.find(' ');
      const httptest::Response r =
          Ask(httptest::Get(head.substr(blank + 1), extra, head.substr(0, blank)), head.rfind("HEAD", 0) == 0);
      EXPECT_EQ(r.status, row.status) << r.body.substr(0, 300);
      const std::string seen = r.status / 100 == 3 ? r.Header("Location") : r.body;
      EXPECT_NE(seen.find(row.shows), std::string::npos) << seen.substr(0, 300);
      if (!row.never.empty()) {
        EXPECT_EQ(r.body.find(row.never), std::string::npos) << r.body.substr(0, 300);
      }
    }
  }

 private:
  // Rule sets of frameworks, each in a folder of its own, as each project
  // documents them.
  static void WriteFrameworkSites(const TreeProgram& tree) {
    // A page that names itself and the variables a front controller reads.
    const auto page = [](const std::string& name) {
      return "<?php echo '" + name + " PATH_INFO=', $_SERVER['PATH_INFO'] ?? '', ' URI=', "
             "$_SERVER['REQUEST_URI'], ' QUERY=', $_SERVER['QUERY_STRING'];";
    };
    // CodeIgniter's
    tree.WritePage("ci/index.php", page("CI"));
    tree.WritePage("ci/.htaccess",
                   "RewriteEngine On\n"
                   "RewriteCond %{REQUEST_FILENAME} !-f\n"
                   "RewriteCond %{REQUEST_FILENAME} !-d\n"
                   "RewriteRule ^(.*)$ index.php/$1 [L]\n");
    // MediaWiki's short URLs, in the root's file
    tree.WritePage("mw/index.php", page("MW"));
    tree.WritePage(".htaccess",
                   "RewriteEngine On\n"
                   "RewriteRule ^/?wiki(/.*)?$ %{DOCUMENT_ROOT}/mw/index.php [L]\n");
    // The front controller's own name sent back to the folder
    tree.WritePage("tr/index.php", page("TR"));
    tree.WritePage("tr/.htaccess",
                   "RewriteEngine On\n"
                   "RewriteCond %{THE_REQUEST} ^[A-Z]{3,9}\\ /tr/index\\.php\\ HTTP/\n"
                   "RewriteRule ^index\\.php$ /tr/ [R=301,L]\n");
    // Symfony's (apache-pack)
    tree.WritePage("index.php", page("ROOT"));
    tree.WritePage("symf/index.php", page("SYMF"));
    tree.WritePage("symf/.htaccess",
                   "DirectoryIndex index.php\n"
                   "<IfModule mod_negotiation.c>\n    Options -MultiViews\n</IfModule>\n"
                   "<IfModule mod_rewrite.c>\n"
                   "    RewriteEngine On\n"
                   "    RewriteCond %{REQUEST_URI}::$0 ^(/.+)/(.*)::\\2$\n"
                   "    RewriteRule .* - [E=BASE:%1]\n"
                   "    RewriteCond %{HTTP:Authorization} .+\n"
                   "    RewriteRule ^ - [E=HTTP_AUTHORIZATION:%0]\n"
                   "    RewriteCond %{ENV:REDIRECT_STATUS} =\"\"\n"
                   "    RewriteRule ^index\\.php(?:/(.*)|$) %{ENV:BASE}/$1 [R=301,L]\n"
                   "    RewriteCond %{REQUEST_FILENAME} !-f\n"
                   "    RewriteRule ^ %{ENV:BASE}/index.php [L]\n"
                   "</IfModule>\n"
                   "<IfModule !mod_rewrite.c>\n    <IfModule mod_alias.c>\n"
                   "        RedirectMatch 307 ^/$ /index.php/\n    </IfModule>\n</IfModule>\n");
    // CakePHP's two
    tree.WritePage("cake/webroot/index.php", page("CAKE"));
    tree.WritePage("cake/.htaccess",
                   "<IfModule mod_rewrite.c>\n"
                   "    RewriteEngine on\n"
                   "    RewriteRule    ^$    webroot/    [L]\n"
                   "    RewriteRule    (.*) webroot/$1    [L]\n"
                   "</IfModule>\n");
    tree.WritePage("cake/webroot/.htaccess",
                   "<IfModule mod_rewrite.c>\n"
                   "    RewriteEngine On\n"
                   "    RewriteCond %{REQUEST_FILENAME} !-f\n"
                   "    RewriteRule ^ index.php [L]\n"
                   "</IfModule>\n");
    // Laminas' skeleton
    tree.WritePage("zf/index.php", page("ZF"));
    tree.WritePage("zf/.htaccess",
                   "RewriteEngine On\n"
                   "RewriteCond %{REQUEST_FILENAME} -s [OR]\n"
                   "RewriteCond %{REQUEST_FILENAME} -l [OR]\n"
                   "RewriteCond %{REQUEST_FILENAME} -d\n"
                   "RewriteRule ^.*$ - [L]\n"
                   "RewriteCond %{REQUEST_URI}::$0 ^(/.+)/(.*)::\\2$\n"
                   "RewriteRule ^(.*) - [E=BASE:%1]\n"
                   "RewriteRule ^(.*)$ %{ENV:BASE}/index.php [L]\n");
    // Error pages of a script, for a missing and a refused file
    tree.WritePage("ed/secret.txt", "PROTECTED");
    tree.WritePage("ed/err.php",
                   "<?php echo 'ERR status=', $_SERVER['REDIRECT_STATUS'], ' url=', "
                   "$_SERVER['REDIRECT_URL'], ' qs=', $_SERVER['REDIRECT_QUERY_STRING'] ?? '', "
                   "' method=', $_SERVER['REQUEST_METHOD'], ' was=', $_SERVER['REDIRECT_REQUEST_METHOD'];");
    tree.WritePage("ed/.htaccess",
                   "ErrorDocument 404 /ed/err.php\n"
                   "ErrorDocument 403 /ed/err.php\n"
                   "<Files \"secret.txt\">\n    Require all denied\n</Files>\n");
    // The CORS snippet, answering a browser's preflight itself
    tree.WritePage("cors/api.php", page("CORS"));
    for (const std::string code : {"200", "204"})
      tree.WritePage("cors/" + code + "/.htaccess",
                     "RewriteEngine On\n"
                     "RewriteCond %{REQUEST_METHOD} OPTIONS\n"
                     "RewriteRule ^(.*)$ $1 [R=" + code + ",L]\n");
    tree.WritePage("cors/200/api.php", page("CORS"));
    // DokuWiki's rule that sends every visitor to https
    tree.WritePage("dwh/doku.php", page("DW"));
    tree.WritePage("dwh/.htaccess",
                   "RewriteEngine on\n"
                   "RewriteCond %{HTTPS} !=on\n"
                   "RewriteRule ^(.*)$ https://%{SERVER_NAME}%{REQUEST_URI} [L,R=301]\n");
    // A front controller over folders with files of their own: one without
    // rewriting, one with its own rules, one that inherits
    tree.WritePage("fc/index.php", page("FC"));
    tree.WritePage("fc/.htaccess",
                   "RewriteEngine On\n"
                   "RewriteCond %{REQUEST_FILENAME} !-f\n"
                   "RewriteCond %{REQUEST_FILENAME} !-d\n"
                   "RewriteRule . /fc/index.php [L]\n");
    tree.WritePage("fc/uploads/.htaccess", "Options -Indexes\n<Files *.php>\nRequire all denied\n</Files>\n");
    tree.WritePage("fc/own/.htaccess", "RewriteEngine On\nRewriteRule ^x$ /fc/index.php [L]\n");
    tree.WritePage("fc/inherits/.htaccess",
                   "RewriteEngine On\nRewriteOptions Inherit\nRewriteRule ^x$ /fc/own/x [L]\n");
    // mod_dir's and mod_alias' answers
    tree.WritePage("fb/index.php", page("FB"));
    tree.WritePage("fb/.htaccess", "FallbackResource /fb/index.php\n");
    tree.WritePage("rd/show.php", page("SHOW"));
    tree.WritePage("rd/.htaccess",
                   "Redirect 301 /rd/old /rd/new\n"
                   "RedirectMatch 302 ^/rd/item/(\\d+)$ /rd/show.php?id=$1\n"
                   "Redirect gone /rd/gone\n"
                   "RedirectPermanent /rd/away http://example.org/p\n");
    // The rewriting's flags, and the front controller's name in the server software
    tree.WritePage("fl/show.php", page("SHOW"));
    tree.WritePage("fl/.htaccess",
                   "RewriteEngine On\n"
                   "RewriteRule ^b/(.*)$ /fl/show.php?q=$1 [B,L]\n"
                   "RewriteRule ^c/ - [C]\n"
                   "RewriteRule ^c/(.*)$ /fl/show.php?c=$1 [L]\n"
                   "RewriteRule ^s/ - [S=1]\n"
                   "RewriteRule ^s/ /fl/missing [L]\n"
                   "RewriteRule ^s/(.*)$ /fl/show.php?s=$1 [NS,L]\n"
                   "RewriteRule ^n/(.*)-(.*)$ n/$1_$2 [N]\n"
                   "RewriteRule ^n/(.*)$ /fl/show.php?n=$1 [L]\n"
                   "RewriteRule ^gone$ - [G]\n"
                   "RewriteRule ^co$ /fl/show.php [CO=seen:1:localhost:0:/fl,L]\n");
    tree.WritePage("software.php", "<?php echo $_SERVER['SERVER_SOFTWARE'];");
    // The connection's own variables
    tree.WritePage("sa/.htaccess",
                   "RewriteEngine On\n"
                   "RewriteCond %{REMOTE_PORT} ^[1-9][0-9]*$\n"
                   "RewriteRule ^(.*)$ https://%{SERVER_ADDR}/sa/$1 [R=301,L]\n");
  }
  // Folders whose files protect what they hold; every protected file holds
  // the text PROTECTED.
  static void WriteProtectedSites(const TreeProgram& tree) {
    WriteClosedFolders([&](const std::string& relative, const std::string& content) {
      tree.WritePage(relative, content);
    });
    // Other files here: letter case counts on Linux.
    for (const char* name : {"uploads/x.Php", "uploads/X.PHP"})
      tree.WritePage(name, "<?php echo 'RAN-' . 'PHP';\n");
    // A rules file that is a link to a file outside the tree's site.
    tree.WritePage("htlink/a.txt", "PROTECTED\n");
    std::ofstream(tree.Root() + "/outside") << "root:$y$j9T$SECRETHASH:19000:0:99999:7:::\n";
    ::symlink((tree.Root() + "/outside").c_str(), (tree.Root() + "/www/htlink/.htaccess").c_str());
    tree.WritePage("cache/a.txt", "PROTECTED\n");
    tree.WritePage("cache/.htaccess", "Require all granted\n");
  }

  // Rules that name targets: mod_alias' protection of a repository, a
  // pattern past the expression engine's limits, index files and error pages
  // that would reach what is protected.
  static void WriteAliasAndTargetSites(const TreeProgram& tree) {
    tree.WritePage("dkw/.git/config", "[remote] url = https://user:PROTECTED@example.org/");
    tree.WritePage("dkw/.htaccess", "<IfModule alias_module>\n    RedirectMatch 404 /\\.git\n</IfModule>\n");
    tree.WritePage("uq/x.php", "<?php echo 'PROTECTED';");
    tree.WritePage("uq/.htaccess",
                   "RewriteEngine On\n"
                   "RewriteCond %{QUERY_STRING} ^.*(union.*select).*$ [NC]\n"
                   "RewriteRule .* - [F]\n");
    tree.WritePage("dirix/.htpasswd", "admin:PROTECTED");
    tree.WritePage("dirix/.htaccess", "DirectoryIndex .htpasswd\n");
    tree.WritePage("dirix2/.htaccess", "DirectoryIndex ../../pvn/pvn.ini\n");
    tree.WritePage("sec/secret.txt", "PROTECTED");
    tree.WritePage("sec/.htaccess", "Require all denied\n");
    tree.WritePage("edi/.htaccess", "ErrorDocument 404 /sec/secret.txt\n");
  }

 protected:
  // The cache's .htaccess rewritten in place to deny, with its size and its
  // modification time as they were.
  static void DenyCacheFolderUnnoticeably() {
    const std::string rules = tree_->Root() + "/www/cache/.htaccess";
    const auto written = std::filesystem::last_write_time(rules);
    std::fstream(rules, std::ios::in | std::ios::out | std::ios::binary) << "Require all denied \n";
    std::filesystem::last_write_time(rules, written);
  }
};

// Rules the server does not read as Apache does never open their folder:
// it reads them as Apache does or refuses (403, or 500 where the file
// cannot be read), and the protected bytes never show.
TEST_F(TreeFolderRules, RulesNotUnderstoodNeverOpenAFolder) {
  ExpectRows({{"GET /cache/a.txt", 200, "PROTECTED", ""}});
  DenyCacheFolderUnnoticeably();
  ExpectRows({
      {"PUT /lim/x.php", 403, ""},
      {"DELETE /lim/x.php", 403, ""},
      {"GET /lim/x.php", 200, "RAN-PHP"},
      {"GET /lim2/x.php", 403, ""},
      {"HEAD /lim2/x.php", 403, ""},
      {"PUT /lim2/x.php", 200, "RAN-PHP"},
      {"GET /reqall/x.php", 403, ""},
      {"GET /reqany/x.php", 403, ""},
      {"OPTIONS /reqany/x.php", 200, "RAN-PHP"},
      {"GET /reqnone/x.php", 403, ""},
      {"GET /ifsec/x.php", 403, ""},
      {"GET /ifmod/x.php", 403, ""},
      {"GET /opt/t.php5", 200, "RAN-PHP"},
      {"GET /optset/a.inc", 200, "RAN-PHP"},
      {"GET /opttype/p.html", 200, "RAN-PHP"},
      {"GET /cgi/run.pl", 403, ""},
      {"GET /optsrc/s.php", 403, ""},
      {"GET /cidr/a.txt", 403, ""},
      {"GET /mask/a.txt", 403, ""},
      {"GET /badnet/a.txt", 500, ""},
      {"GET /bom/a.txt", 403, ""},
      {"GET /uploads/x.php", 403, ""},
      {"GET /uploads/x.Php", 200, "<?php", "RAN-PHP"},
      {"GET /uploads/X.PHP", 200, "<?php", "RAN-PHP"},
      {"GET /htdir/a.txt", 403, ""},
      {"GET /htlink/a.txt", 500, ""},
      {"GET /cache/a.txt", 403, ""},
      {"GET /rwtype/a.inc", 200, "RAN-PHP"},
      {"GET /rwhandler/a.inc", 200, "RAN-PHP"},
      {"GET /rwsrc/s.php", 403, ""},
      {"GET /rwsrctype/a.inc", 403, ""},
  });
  std::ifstream file(tree_->Root() + "/log/server.log");
  const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(log.find("SECRETHASH"), std::string::npos) << log;
  for (const char* line : {"ifsec/.htaccess: line 2: Require in a section that is not read; refused with 403",
                           "htdir/.htaccess: a folder, not a file; refused with 403",
                           "htlink/.htaccess: line 1: a link to a file outside the document root, not read"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(TreeFolderRules, FrameworksRulesAnswerAsApacheDoes) {
  ExpectRows({
      {"GET /ci/users/5", 200, "CI PATH_INFO=/users/5 URI=/ci/users/5"},
      {"GET /wiki/Main_Page", 200, "MW PATH_INFO= URI=/wiki/Main_Page"},
      {"GET /tr/index.php", 301, "/tr/"},
      {"GET /tr/", 200, "TR"},
      {"GET /symf", 301, "/symf/"},
      {"GET /symf/blog/post", 200, "SYMF"},
      {"GET /cake", 301, "/cake/"},
      {"GET /cake/webroot", 301, "/cake/webroot/"},
      {"GET /cake/articles/view/1", 200, "CAKE"},
      {"GET /zf/my-list", 200, "ZF"},
      {"GET /ed/missing?x=1", 404, "ERR status=404 url=/ed/missing qs=x=1 method=GET was=GET"},
      {"POST /ed/missing|Content-Length: 0", 404, "method=GET was=POST"},
      {"GET /ed/secret.txt", 403, "ERR status=403 url=/ed/secret.txt"},
      {"OPTIONS /cors/200/api.php", 200, ""},
      {"OPTIONS /cors/204/api.php", 204, ""},
      {"GET /cors/200/api.php", 200, "CORS"},
      {"GET /dwh/doku.php?id=start", 301, "https://localhost/dwh/doku.php?id=start"},
      {"GET /fc/uploads/missing.jpg", 200, "FC"},
      {"GET /fc/own/missing", 404, ""},
      {"GET /fc/inherits/missing", 200, "FC"},
      {"GET /fb/some/page", 200, "FB"},
      {"GET /rd/old/x?q=1", 301, "/rd/new/x?q=1"},
      {"GET /rd/item/7", 302, "/rd/show.php?id=7"},
      {"GET /rd/gone", 410, "Gone"},
      {"GET /rd/away", 301, "http://example.org/p"},
      {"GET /fl/b/a%26b%20c", 200, "SHOW PATH_INFO= URI=/fl/b/a%26b%20c QUERY=q=a%26b%20c"},
      {"GET /fl/c/x", 200, "QUERY=c=x"},
      {"GET /fl/s/x", 200, "QUERY=s=x"},
      {"GET /fl/n/a-b-c", 200, "QUERY=n=a_b_c"},
      {"GET /fl/gone", 410, "410 Gone"},
      {"GET /software.php", 200, "Portavane/"},
      {"GET /software.php", 200, " (Apache-compatible)"},
      {"GET /sa/x", 301, "https://127.0.0.1/sa/x"},
  });
  EXPECT_EQ(Ask(httptest::Get("/fl/co")).Header("Set-Cookie"), "seen=1; path=/fl; domain=localhost");
}

// Each of these answered with what its folder protects until it was read.
TEST_F(TreeFolderRules, TargetsOfRulesNeverReachWhatIsProtected) {
  std::string unions;
  for (int i = 0; i < 300; ++i) unions += "%20union";
  ExpectRows({
      {"GET /dkw/.git/config", 404, "Not Found"},
      {"GET /uq/x.php?id=1%20union%20select%201" + unions, 500, ""},
      {"GET /dirix/", 403, ""},
      {"GET /dirix2/", 400, "", "port="},
      {"GET /edi/missing", 404, "Not Found"},
  });
  std::ifstream file(tree_->Root() + "/log/server.log");
  const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("uq/.htaccess: line 2: the pattern passed the expression engine's limits"),
            std::string::npos) << log;
}

}  // namespace
