// Writes expected.json: what a JavaScript implementation of the URL Pattern standard, and the
// JavaScript URL parser, answer for the cases below. The C++ tests compare against that file, so
// the tests need no JavaScript. Run after changing the cases: npm ci && npm run generate
import { writeFileSync } from 'node:fs';
import { URLPattern } from 'urlpattern-polyfill';

const components = ['protocol', 'username', 'password', 'hostname', 'port', 'pathname', 'search', 'hash'];

const urls = [
  'HTTP://EXAMPLE.COM:80/a/./b/../c?d#e',
  'http://0x7f.1/',
  'http://[::ffff:1.2.3.4]/',
  'http://[1:0:0:0:0:0:0:2]/',
  'http://[1:0:0:2:0:0:0:3]:8080/',
  'http://a%41.com/',
  'http://münchen.de/',
  'http://xn--mnchen-3ya.de/',
  'file:///C|/x/../..',
  'file://localhost/etc/passwd',
  'file:///home/user/a%20b',
  'mailto:a@b.example',
  'tel:+49 30 1234',
  'foo://h:1/p',
  'foo://H/%7e/',
  'non-spec:/.//p',
  'http://user:pa:ss@h/',
  'http://a@b@c/',
  'http://@h/',
  'http://h:65536/',
  'http://h:0080/',
  'http:\\\\h\\p\\q',
  '  http://h/\tx\n ',
  'http://h/ä?ä#ä',
  "http://h/a b`{}'?x y'`#`z {}",
  "foo://h/p?'",
  'ws://h:80/',
  'wss://h:443/',
  'ftp://h:21/',
  'http://1.2.3.4.5/',
  'http://1.2.3/',
  'http://999999999/',
  'http://4294967296/',
  'http://h/%2e%2E/x/.%2e/y',
  'javascript:alert(1)',
  'http://[::1',
  'http://exa mple/',
  'http://h/?q=1&r=%zz',
  'relative/path',
  '',
  'http://LOCALHOST:5173/app?x#y',
];

const patterns = [
  ['http://localhost:*/*', [
    'http://localhost:1420/', 'http://localhost/', 'http://localhost:80/x', 'http://localhost:65535/a/b/c?d=e#f',
    'http://LOCALHOST:5173/index.html', 'http://user:secret@localhost:1/', 'http://localhost:1420',
    'https://localhost:1420/', 'ws://localhost:1/', 'http://127.0.0.1:1420/', 'http://[::1]:1420/',
    'http://localhost.evil.example/', 'http://evil.example/?localhost', 'not a url', '', 'http://localhost:99999/',
  ]],
  ['http://localhost:*', ['http://localhost:1/any/path?q#h', 'http://localhost/']],
  ['http://localhost:*/', ['http://localhost:1/any/path?q#h', 'http://localhost:2/']],
  ['http://localhost:*/?#', ['http://localhost:1/', 'http://localhost:1/x', 'http://localhost:1/?q', 'http://localhost:1/#h']],
  ['https://example.com/foo/:id', [
    'https://example.com/foo/123', 'https://example.com/foo/', 'https://example.com/foo/1/2',
    'https://EXAMPLE.com/foo/x?y#z', 'https://example.com:443/foo/a',
  ]],
  ['https://example.com/foo/:id(\\d+)', ['https://example.com/foo/123', 'https://example.com/foo/abc']],
  ['https://example.com/:a/:b?', ['https://example.com/x', 'https://example.com/x/y', 'https://example.com/x/y/z']],
  ['https://example.com/foo{/bar}?', ['https://example.com/foo', 'https://example.com/foo/bar', 'https://example.com/foo/baz']],
  ['https://example.com/*.png', ['https://example.com/a/b.png', 'https://example.com/a.jpg']],
  ['https://example.com/files/:rest*', ['https://example.com/files', 'https://example.com/files/a/b', 'https://example.com/filesx']],
  ['https://example.com/files/:rest+', ['https://example.com/files', 'https://example.com/files/a/b']],
  ['https://*.example.com/*', ['https://a.example.com/', 'https://a.b.example.com/x', 'https://example.com/']],
  ['https://{sub.}?example.com/*', ['https://sub.example.com/', 'https://example.com/', 'https://other.example.com/']],
  ['https://:sub.example.com/', ['https://a.example.com/', 'https://a.b.example.com/']],
  ['http{s}?://example.com/*', ['http://example.com/', 'https://example.com/a', 'ftp://example.com/']],
  ['(https?)://example.com/', ['http://example.com/', 'https://example.com/', 'wss://example.com/']],
  ['https://example.com/foo\\:bar', ['https://example.com/foo:bar', 'https://example.com/foo']],
  ['https://example.com/(foo|bar)', ['https://example.com/foo', 'https://example.com/bar', 'https://example.com/baz']],
  ['https://example.com/(?:foo|bar)/:x', ['https://example.com/foo/1']],
  ['https://example.com/#/*', ['https://example.com/#/route', 'https://example.com/#x', 'https://example.com/']],
  ['https://example.com/?q=:v', ['https://example.com/?q=1', 'https://example.com/?q=1&r=2', 'https://example.com/?r=1']],
  ['https://example.com/foo?bar', ['https://example.com/foo?bar', 'https://example.com/foo?baz']],
  ['https://example.com/foo/*?bar', ['https://example.com/foo/x', 'https://example.com/foo', 'https://example.com/foo?bar']],
  ['https://example.com/caf\u00e9', ['https://example.com/caf%C3%A9', 'https://example.com/café', 'https://example.com/cafe']],
  ['https://example.com/a b', ['https://example.com/a%20b', 'https://example.com/a b']],
  ['https://münchen.example/*', ['https://xn--mnchen-3ya.example/x', 'https://MÜNCHEN.example/']],
  ['https://EXAMPLE.com/A', ['https://example.com/A', 'https://example.com/a']],
  ['https://example.com/a/../b', ['https://example.com/b', 'https://example.com/a/../b']],
  ['https://example.com/:name(\\d+)?/x', ['https://example.com/1/x', 'https://example.com/x', 'https://example.com//x']],
  ['https://example.com/:café', ['https://example.com/x']],
  ['https://example.com/:x\\a', ['https://example.com/ya', 'https://example.com/y']],
  ['https://[::1]:8080/*', ['https://[::1]:8080/x', 'https://[0:0::1]:8080/', 'https://localhost:8080/']],
  ['https://[::ABC]/', ['https://[::abc]/']],
  ['https://user:pass@example.com/*', ['https://user:pass@example.com/', 'https://example.com/', 'https://user@example.com/']],
  ['https://example.com:443/*', ['https://example.com/', 'https://example.com:443/x', 'https://example.com:8443/']],
  ['https://example.com:8443/*', ['https://example.com:8443/', 'https://example.com/']],
  ['*://*:*/*', ['https://a/', 'foo://b:1/c', 'mailto:x']],
  ['foo://example.com/*', ['foo://example.com/x', 'foo://example.com/']],
  ['foo:bar', ['foo:bar', 'foo:baz', 'foo://bar']],
  ['mailto:*', ['mailto:a@b.example', 'mailto:', 'https://a/']],
  ['data:text/plain,*', ['data:text/plain,hello', 'data:text/html,x']],
  ['file:///home/*', ['file:///home/u/a.txt', 'file:///etc/passwd', 'file://localhost/home/x']],
  ['https://example.com/:id(\\d+)/:id2([a-z]+)', ['https://example.com/12/ab', 'https://example.com/ab/12']],
  ['https://example.com/{:a.}?:b', ['https://example.com/x.y', 'https://example.com/y']],
  ['https://example.com/(.*)', ['https://example.com/anything/at/all']],
  ['https://example.com/:a*', ['https://example.com/', 'https://example.com/x/y']],
  ['https://example.com/foo/:id(\\d+)?', ['https://example.com/foo', 'https://example.com/foo/']],
  ['https://example.com/*?q=*#*', ['https://example.com/a?q=b#c', 'https://example.com/a?r=b']],
  ['https://example.com/\\*', ['https://example.com/*', 'https://example.com/x']],
  ['https://example.com/a\\+b', ['https://example.com/a+b']],
  // Errors.
  ['https://example.com/:id(', []],
  ['https://example.com/((a))', []],
  ['https://example.com/(a(b))', []],
  ['https://example.com/(?a)', []],
  ['https://example.com/()', []],
  ['/foo', []],
  ['foo', []],
  ['https://exa mple.com/', []],
  ['https://example.com:99999/', []],
  ['https://example.com/:a/:a', []],
  ['https://example.com/([a-)', []],
  ['https://example.com/{a{b}}', []],
  ['https://example.com/{a', []],
  ['https://example.com/\u00e9(\u00e9)', []],
  ['ht tp://example.com/', []],
];

function urlCase(input) {
  let url;
  try {
    url = new URL(input);
  } catch {
    return { input, valid: false };
  }
  const out = { input, valid: true, href: url.href };
  out.protocol = url.protocol.slice(0, -1);
  out.username = url.username;
  out.password = url.password;
  out.hostname = url.hostname;
  out.port = url.port;
  out.pathname = url.pathname;
  out.search = url.search.replace(/^\?/, '');
  out.hash = url.hash.replace(/^#/, '');
  return out;
}

function execCase(pattern, input) {
  const result = pattern.exec(input);
  if (!result) return { input, match: false };
  const groups = {};
  for (const c of components) {
    groups[c] = Object.fromEntries(Object.entries(result[c].groups).map(([k, v]) => [k, v ?? null]));
  }
  return { input, match: true, groups };
}

function patternCase([text, inputs]) {
  let pattern;
  try {
    pattern = new URLPattern(text);
  } catch (e) {
    return { pattern: text, valid: false, error: String(e.message) };
  }
  const out = { pattern: text, valid: true, components: {}, hasRegExpGroups: pattern.hasRegExpGroups };
  for (const c of components) out.components[c] = pattern[c];
  out.urls = inputs.map((input) => execCase(pattern, input));
  return out;
}

const expected = { urls: urls.map(urlCase), patterns: patterns.map(patternCase) };
writeFileSync(new URL('./expected.json', import.meta.url), JSON.stringify(expected, null, 1) + '\n');
