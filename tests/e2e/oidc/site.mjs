// An OpenID Connect provider (the registry's oidc-provider) and the client site
// that signs in with it through a popup (the registry's oidc-client-ts), each on
// a port of its own on 127.0.0.1.
//
//   node site.mjs --modules DIR --record BASE
//
// DIR is the node_modules folder `npm ci` filled from this folder's lock; BASE
// is where the client pages post their reports (the e2e fixture server). The
// first line on standard output is {"provider": URL, "client": URL}.
//
// The provider's own sign-in (its interaction) is the usual one: a login form
// posted back, then the provider's redirects; one account, kim / sesame.

import { readFile } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { pathToFileURL } from 'node:url';

const { values: args } = parseArgs({
  options: { modules: { type: 'string' }, record: { type: 'string' } },
});
if (!args.modules || !args.record) {
  console.error('usage: node site.mjs --modules DIR --record BASE');
  process.exit(2);
}

const here = path.dirname(new URL(import.meta.url).pathname);
const { default: Provider } = await import(
  pathToFileURL(path.join(args.modules, 'oidc-provider', 'lib', 'index.js')).href);
const clientLibrary = path.join(args.modules, 'oidc-client-ts', 'dist', 'browser', 'oidc-client-ts.min.js');

const ACCOUNT = 'kim';
const PASSWORD = 'sesame';
const CLIENT_ID = 'quillbay-desktop-test';

function listen(server) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${server.address().port}`));
  });
}

function escapeHTML(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function send(res, status, type, body, headers = {}) {
  res.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store', ...headers });
  res.end(body);
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (chunk) => {
      body += chunk;
      if (body.length > 65536) req.destroy();
    });
    req.on('end', () => resolve(body));
    req.on('error', reject);
  });
}

// --- provider ------------------------------------------------------------------

const providerServer = http.createServer();
const clientServer = http.createServer();
const issuer = await listen(providerServer);
const clientBase = await listen(clientServer);
const callback = `${clientBase}/callback.html`;

const provider = new Provider(issuer, {
  clients: [{
    client_id: CLIENT_ID,
    token_endpoint_auth_method: 'none',
    redirect_uris: [callback],
    grant_types: ['authorization_code'],
    response_types: ['code'],
  }],
  async findAccount(ctx, id) {
    if (id !== ACCOUNT) return undefined;
    return { accountId: id, async claims() { return { sub: id }; } };
  },
  features: { devInteractions: { enabled: false } },
  clientBasedCORS(ctx, origin) {
    return origin === clientBase;
  },
  pkce: { required: () => true },
  cookies: { keys: ['quillbay-e2e-cookie-key'] },
});

// The test's eyes on the provider's page: where its fields are, and what was typed.
const reportScript = `
  function report(event, data) {
    const body = JSON.stringify(Object.assign({ event, page: "oidc-login" }, data));
    fetch(${JSON.stringify(`${args.record}/record`)}, { method: "POST", mode: "no-cors", body, keepalive: true });
  }
  addEventListener("load", () => {
    const rects = {};
    document.querySelectorAll("[data-test]").forEach((el) => {
      const r = el.getBoundingClientRect();
      rects[el.dataset.test] = [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];
    });
    report("load", { innerWidth, innerHeight, rects, historyLength: history.length });
  });
  document.addEventListener("focusin", (e) => report("focus", { field: e.target.name }));
  document.addEventListener("keydown", (e) => report("keydown", { field: e.target.name, key: e.key }));
  document.addEventListener("input", (e) => report("input", {
    field: e.target.name, length: e.target.value.length,
    value: e.target.type === "password" ? undefined : e.target.value,
  }));
`;

function loginPage(uid, failed) {
  return `<!doctype html>
<html lang="ko"><head><meta charset="utf-8"><title>테스트 계정 로그인</title>
<style>
  body { font: 18px sans-serif; margin: 0; background: #f4f0e6; }
  form { display: grid; gap: 12px; padding: 24px; }
  input, button { font: inherit; padding: 8px; }
  .failed { color: #b00020; }
</style></head>
<body>
<form method="post" action="/interaction/${escapeHTML(uid)}/login" autocomplete="off">
  <h1>테스트 계정 로그인</h1>
  ${failed ? '<p class="failed">아이디나 비밀번호가 맞지 않습니다.</p>' : ''}
  <input name="login" data-test="login" placeholder="아이디" required>
  <input name="password" data-test="password" type="password" placeholder="비밀번호" required>
  <button type="submit">로그인</button>
</form>
<script>${reportScript}</script>
</body></html>`;
}

async function interaction(req, res) {
  const match = /^\/interaction\/([\w-]+)(\/login)?$/.exec(new URL(req.url, issuer).pathname);
  if (!match) return false;
  const details = await provider.interactionDetails(req, res);
  if (details.uid !== match[1]) {
    send(res, 400, 'text/plain', 'interaction mismatch');
    return true;
  }
  if (!match[2]) {
    send(res, 200, 'text/html; charset=utf-8', loginPage(details.uid, false));
    return true;
  }
  if (req.method !== 'POST') {
    send(res, 405, 'text/plain', 'method not allowed');
    return true;
  }
  const form = new URLSearchParams(await readBody(req));
  if (form.get('login') !== ACCOUNT || form.get('password') !== PASSWORD) {
    console.error(`login refused for ${JSON.stringify(form.get('login'))}`);
    send(res, 200, 'text/html; charset=utf-8', loginPage(details.uid, true));
    return true;
  }
  // The client is our own: the grant is given with the login, no consent page.
  const grant = new provider.Grant({ accountId: ACCOUNT, clientId: details.params.client_id });
  grant.addOIDCScope(details.params.scope);
  const grantId = await grant.save();
  await provider.interactionFinished(req, res, { login: { accountId: ACCOUNT }, consent: { grantId } },
    { mergeWithLastSubmission: false });
  return true;
}

const providerCallback = provider.callback();
providerServer.on('request', (req, res) => {
  interaction(req, res).then((handled) => {
    if (!handled) providerCallback(req, res);
  }).catch((error) => {
    console.error(error);
    if (!res.headersSent) send(res, 500, 'text/plain', 'provider error');
  });
});

// --- client site -----------------------------------------------------------------

const clientConfig = `window.OIDC_TEST = ${JSON.stringify({
  authority: issuer, client_id: CLIENT_ID, redirect_uri: callback, record: `${args.record}/record`,
})};\n`;

clientServer.on('request', async (req, res) => {
  const { pathname } = new URL(req.url, clientBase);
  try {
    if (pathname === '/' || pathname === '/index.html') {
      send(res, 200, 'text/html; charset=utf-8', await readFile(path.join(here, 'client', 'index.html')));
    } else if (pathname === '/callback.html') {
      send(res, 200, 'text/html; charset=utf-8', await readFile(path.join(here, 'client', 'callback.html')));
    } else if (pathname === '/client.js') {
      send(res, 200, 'text/javascript; charset=utf-8', await readFile(path.join(here, 'client', 'client.js')));
    } else if (pathname === '/config.js') {
      send(res, 200, 'text/javascript; charset=utf-8', clientConfig);
    } else if (pathname === '/oidc-client-ts.js') {
      send(res, 200, 'text/javascript; charset=utf-8', await readFile(clientLibrary));
    } else {
      send(res, 404, 'text/plain', 'not found');
    }
  } catch (error) {
    console.error(error);
    send(res, 500, 'text/plain', 'client site error');
  }
});

process.on('SIGTERM', () => process.exit(0));
console.log(JSON.stringify({ provider: issuer, client: clientBase }));
