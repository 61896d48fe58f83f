// Writes urls.tsv: how Node's WHATWG URL parser reads each address below.
// Run: node make_fixtures.js > urls.tsv
//
// Columns (tab-separated, escaped with \\ \t \n \r \xHH):
//   input  "ok"|"fail"  scheme  has_host(0|1)  host  port  path
// A failed parse leaves the last five columns empty.
//
// Left out on purpose: addresses where Node (v20) strays from the URL Standard (bidi rule
// in IDNA, punycode labels that decode to plain ASCII, a final ".." in paths of other
// schemes); url_test.cpp checks those against the standard's answer.
"use strict";

const inputs = [
  // Web addresses
  "http://example.com", "https://example.com/", "HTTPS://EXAMPLE.COM/Path",
  "http://www.Example.COM:8080/a/b?c=d#e", "https://sub.domain.example.co.uk/path/to/page.html",
  "https://github.com/user/repo/issues?q=is%3Aopen", "https://mail.google.com/mail/u/0/#inbox",
  "https://docs.google.com/document/d/abc/edit", "https://www.youtube.com/watch?v=dQw4w9WgXcQ",
  "https://stackoverflow.com/questions/123/how-to", "https://en.wikipedia.org/wiki/Caf%C3%A9",
  "https://en.wikipedia.org/wiki/Café", "http://localhost:3000/dashboard",
  "http://127.0.0.1:8080/api/v1", "HtTpS://ExAmPlE.cOm", "http://EXAMPLE.com./",
  "http://example..com/", "http://.example.com/", "http://./", "http://../", "http://.../",
  "http://a.b.c.d.e.f.g/", "http://a_b.com/", "http://-abc-.com/", "http://ab--cd.com/",
  "http://" + "a".repeat(70) + ".com/", "http://" + "abcdefghij.".repeat(30) + "com/",
  // Ports
  "https://example.com:443/", "http://example.com:80/x", "http://example.com:/x",
  "https://example.com:0/", "https://example.com:65535/", "https://example.com:65536/",
  "http://example.com:8a/", "http://example.com:-1/", "https://example.com:00000443/",
  "http://example.com:99999999999999999999/", "ws://example.com:80/", "wss://a:443/",
  "ws://a:443/", "ftp://a:21/", "ftp://a:22/", "http://a:8080", "http://a: 80/",
  // Paths
  "https://example.com/a%20b", "https://example.com/a b", "https://example.com/\"quotes\"",
  "https://example.com/<tag>", "https://example.com/{x}", "https://example.com/`x`",
  "https://example.com/a|b", "https://example.com/^x", "https://example.com/~user/",
  "https://example.com/%7euser", "https://example.com/%zz", "https://example.com/%",
  "https://example.com/%41", "https://example.com/ü/ñ", "https://example.com/日本",
  "https://example.com/😀", "https://example.com/a/./b", "https://example.com/a/../b",
  "https://example.com/../../x", "https://example.com/a/b/..", "https://example.com/a/b/.",
  "https://example.com/a/%2e/b", "https://example.com/a/%2E%2e/b", "https://example.com/a/.%2e/b",
  "https://example.com/a/%2e./b", "https://example.com/.../x", "https://example.com/a//b",
  "https://example.com//", "https://example.com\\a\\b", "https:\\\\example.com\\x",
  "https:example.com/x", "https:/example.com/x", "https:///example.com/x",
  "http://example.com?q", "http://example.com#f", "http://example.com/?q#f",
  "http://example.com/a?b/../c", "http://example.com/a#b/../c", "http://example.com/a?b#c?d",
  "http://example.com/a'b", "http://example.com/a[b]c", "http://example.com/a;b=c,d",
  "http://example.com/a\u3000b", "http://example.com/\u0001\u007f", "http://example.com/a#",
  "http://example.com/..%2f..", "http://example.com/a/..\\b", "http://example.com/C|/x",
  // Whitespace and controls
  "  https://example.com/ ", "\thttps://exa\nmple.com/pa\rth", "\u0000http://a/\u001f",
  "http://exa mple.com/", "http://example.com/ ", "http://example.com/a \t", "\u000c http://a/",
  "http://a/\u00a0",
  // Userinfo
  "http://user:pass@example.com/", "http://user@example.com:8080/",
  "http://user:p@ss@example.com/", "http://@example.com/", "http://:@example.com/",
  "http://user@/", "http://@/", "http://a@b@c/", "https://user:pass@[::1]:8443/x",
  "http://us%40er@host/", "http://u:p@host:99999/", "http://user:pass@/x", "http://a:b@c:d@e/",
  "http://user@EXAMPLE.com/", "http://u@h/p@q",
  // Forbidden and odd host characters
  "http://exa<mple.com/", "http://a^b/", "http://a|b/", "http://a%b/", "http://a%25b/",
  "http://a%00b/", "http://a%2Fb/", "http://%41%42.com/", "http://%zz.com/", "http://a\u007fb/",
  "http://a%7fb/", "http://[/", "http://]/", "http://a]b/", "http://a[b/", "http://a*b/",
  "http://a!b$c&d'e(f)g+h,i;j=k/", "http://a\"b/", "http://a{b}/", "http://a~b/", "http://a`b/",
  "http://a%20b/", "http://%2e/", "http://a%2eb/",
  // International domain names
  "http://Bücher.de/", "https://BÜCHER.DE", "https://münchen.de/straße", "http://faß.de/",
  "http://☃.net/", "http://💩.la/", "http://例え.テスト/", "http://xn--r8jz45g.xn--zckzah/",
  "http://XN--BCHER-KVA.de/", "http://xn--abc.com/", "http://xn--/", "http://xn--a.com/",
  "http://xn--zca.de/", "http://xn--ls8h.la/", "http://ﬁ.com/", "http://ＥＸＡＭＰＬＥ．ｃｏｍ/",
  "http://foo。bar/", "http://İstanbul.tr/", "http://ü--x.com/", "http://ا1.com/",
  "http://ا-.com/", "http://א1ב.com/", "http://اa.com/", "http://a\u200db.com/", "http://a\u00adb/", "http://\u200b.com/",
  "http://ⓐⓑⓒ.com/", "http://Ωmega.gr/", "http://ΣΊΣΥΦΟΣ.gr/", "http://日本語。ＪＰ/",
  "http://%E2%98%83.net/", "http://%C3%BC.de/", "http://%FF.com/", "http://a.ß/",
  "http://\ufffd.com/", "http://\u0080.com/", "http://xn--bcher-kva.xn--/",
  "http://ü.com:8080/ü", "https://пример.рф/путь", "http://x\u0301.com/",
  "http://\u0301x.com/", "http://ǅ.com/", "http://ʼn.com/", "http://a\u2024b/", "http://a．b/",
  "http://a\uff0fb/", "http://①.com/", "http://１２７.0.0.1/", "http://0x７f.1/",
  // IPv4
  "http://127.0.0.1/", "http://127.1/", "http://127.0.1/", "http://2130706433/",
  "http://0x7f000001/", "http://0x7F.0.0.1/", "http://0177.0.0.1/", "http://017700000001/",
  "http://0x7f.1/", "http://1.2.3.4./", "http://1.2.3.4../", "http://256.0.0.1/",
  "http://255.255.255.255/", "http://4294967295/", "http://4294967296/", "http://1.2.3.256/",
  "http://1.2.65536/", "http://1.2.65535/", "http://1.16777215/", "http://1.16777216/",
  "http://0/", "http://0x/", "http://0X/", "http://0x100000000/", "http://08/", "http://09.1/",
  "http://1.2.3.4.5/", "http://1.2.3.09/", "http://a.1/", "http://1.a/", "http://0xg/",
  "http://1.0x/", "http://%31%32%37.0.0.1/", "http://127.0.0.1:8080/", "http://0.0.0.0/",
  "http://00000000000000000001/", "http://0x00000000000000001/",
  "http://999999999999999999999999/", "https://127.00.00.01/", "http://1.2.3.4%2e/",
  "ftp://1.2.3.4/", "foo://1.2.3/", "file://127.1/x", "http://1..2/", "http://.1/",
  "http://1.2.3.4.example/", "http://example.1/", "http://example.0x1/", "http://0.0x1/",
  "http://00.0/", "http://0xffffffff/", "http://0x1.0x2.0x3.0x4/", "http://01.02.03.04/",
  "http://1.2.3.4.5.com/", "http://192.168.1.1:3000/admin", "http://10.0.0.1./x",
  // IPv6
  "http://[::1]/", "http://[::]/", "http://[0:0:0:0:0:0:0:1]/", "http://[2001:db8::1]:8080/",
  "http://[2001:DB8:0:0:8:800:200C:417A]/", "http://[2001:db8:0:0:1:0:0:1]/",
  "http://[1:0:0:2:0:0:0:3]/", "http://[1:0:2:0:3:0:4:0]/", "http://[::ffff:192.168.0.1]/",
  "http://[::127.0.0.1]/", "http://[::1.2.3]/", "http://[::1.2.3.4.5]/", "http://[::1.2.3.04]/",
  "http://[::256.0.0.1]/", "http://[1:2:3:4:5:6:7:8]/", "http://[1:2:3:4:5:6:7:8:9]/",
  "http://[1::2::3]/", "http://[:1]/", "http://[1:]/", "http://[12345::]/", "http://[::1/",
  "http://[::1]x/", "http://[g::]/", "http://[0:0::0:0:8]/", "http://[1:2:3:4:5:6::]/",
  "http://[::2:3:4:5:6:7:8]/", "http://[1:2:3:4:5:6:1.2.3.4]/", "http://[1:2:3:4:5:6:7:1.2.3.4]/",
  "http://[::%31]/", "http://[fe80::1%25eth0]/", "http://user@[::1]:99/", "foo://[::1]:5/",
  "foo://[x]/", "http://[]/", "http://[::1]]/", "http://[0000:0000:0000::0001]/",
  "http://[1:2::3:4:0:0]/", "http://[::1:2:0:0:0]/", "http://[1:0:0:0:0:0:0:0]/",
  "http://[0:1:0:1:0:1:0:1]/", "http://[::0.0.0.0]/", "http://[1::1.2.3.4]/",
  "http://[::1.2.3.4x]/", "http://[1:2:3:4:5:6:7::]/", "http://[::1:2:3:4:5:6:7]/",
  "http://[ffff:FFFF::]/", "http://[::ffff:1.2.3.4]:443/",
  // File addresses
  "file:///C:/Users/x.txt", "file:///c|/x", "file://C:/x", "file:///home/user/a%20b.txt",
  "file:///home/user/a b.txt", "file://localhost/etc/hosts", "file://LOCALHOST/x",
  "file://server/share/x", "file://Server.Example/x", "file:x", "file:/x", "file:", "file:///",
  "file://", "file:////x", "file:///C:/../x", "file:///C:/a/../../..", "file:///C:", "file:C:/x",
  "file:/C|/x", "file://host/C|/x", "file:\\\\host\\x", "file://[::1]/x", "file://1.2.3.4/x",
  "file://a:1/x", "file://ü.de/x", "file:///x?q#f", "FILE:///X", "file://C|", "file:///./x",
  "file:///a/./../b", "file://localhost", "file://host", "file://ho%73t/x", "file://a b/x",
  "file:?q", "file:#f", "file:///C:/x/..", "file:///D|", "file:///ab:/x",
  // Other schemes
  "mailto:someone@example.com", "mailto:Someone@EXAMPLE.com?subject=hi", "javascript:alert(1)",
  "data:text/plain,hello world", "data:,A%20brief%20note", "tel:+1-555-0100",
  "urn:isbn:0451450523", "news:comp.lang", "about:blank", "about:newtab",
  "chrome://settings/privacy", "chrome://newtab/", "chrome-extension://abcdefghijklmnop/popup.html",
  "edge://settings", "view-source:https://example.com/", "blob:https://example.com/uuid",
  "foo://Example.COM/Path", "foo://EXAMPLE.com:80/", "foo://user:pass@host:1234/p?q",
  "foo://host/a/../b", "foo://host/a\\b", "foo://ñ.com/", "foo://%41/", "foo://a b/",
  "foo://a<b/", "foo://a%zz/", "foo://h:99999/", "foo://h:x/", "foo://", "foo:///x", "foo:/a/b",
  "foo:a/b", "foo:", "foo:?q", "foo:#f", "foo://h?q", "foo://@h", "foo://@/", "sc://:/",
  "git+ssh://git@github.com/org/repo.git", "svn+ssh://host/x", "a.b-c+d://h/", "A://B/",
  "ssh://user@host:22/", "irc://irc.example.net:6667/channel", "ws://example.com/socket",
  "wss://Example.com:443/socket", "ftp://ftp.example.com/pub/file.txt",
  "ftp://user@ftp.example.com:2121/", "unknown:text with spaces", "x:\u0001\u007f",
  "c:\\Windows", "C:/Windows", "foo://h/ü", "foo:ü", "foo://h:80", "foo://h:", "foo://[::1]",
  "foo://a^b/", "foo://a|b/", "foo://a%00b/", "foo://a\u007fb/", "foo://%/", "foo:/.//x",
  "foo:/a/./b/../c", "foo:/%2e%2e/x", "foo:a b ", "foo:a b ?q", "foo://h/%2e/x",
  "data:a b #x", "moz-extension://1234/page.html", "opera://startpage",
  // Failures
  "", "   ", "example.com", "www.example.com/path", "/path/only", "//example.com/x", "?q", "#f",
  "1http://a/", "ht tp://a/", "http//example.com", "http:", "http:/", "http://", "https://",
  "http:///", "http:\\\\", "http://a:b@", ":", "://x", "-x://a", "http://exa%mple.com",
  "localhost:3000", "127.0.0.1:8080/x", "é://x", "http://\u0000/", "http://a\u0000b/",
  "http://?q", "http://#f", "http:?q", "https:#f", "ws:", "ftp:/",
];

function escape(text) {
  let out = "";
  for (const ch of text) {
    const code = ch.codePointAt(0);
    if (ch === "\\") out += "\\\\";
    else if (ch === "\t") out += "\\t";
    else if (ch === "\n") out += "\\n";
    else if (ch === "\r") out += "\\r";
    else if (code < 0x20 || code === 0x7f) out += "\\x" + code.toString(16).padStart(2, "0");
    else out += ch;
  }
  return out;
}

const seen = new Set();
const rows = [];
for (const input of inputs) {
  if (seen.has(input)) throw new Error("duplicate input: " + input);
  seen.add(input);
  let u = null;
  try {
    u = new URL(input);
  } catch (e) {
    rows.push([input, "fail", "", "", "", "", ""]);
    continue;
  }
  const scheme = u.protocol.slice(0, -1);
  const hasHost = u.href.startsWith(u.protocol + "//");
  rows.push([input, "ok", scheme, hasHost ? "1" : "0", u.hostname, u.port, u.pathname]);
}
for (const row of rows) process.stdout.write(row.map(escape).join("\t") + "\n");
