// The client side of the popup sign-in: the library does the protocol; the
// page reports what it sees to the test's record endpoint.
"use strict";

function report(event, data) {
  const body = JSON.stringify(Object.assign({ event, page: "oidc-client", href: location.href }, data || {}));
  return fetch(OIDC_TEST.record, { method: "POST", mode: "no-cors", body, keepalive: true }).catch(() => {});
}

function userManager() {
  return new oidc.UserManager({
    authority: OIDC_TEST.authority,
    client_id: OIDC_TEST.client_id,
    redirect_uri: OIDC_TEST.redirect_uri,
    popup_redirect_uri: OIDC_TEST.redirect_uri,
    response_type: "code",
    scope: "openid",
    loadUserInfo: false,
  });
}

function rects() {
  const out = {};
  document.querySelectorAll("[data-test]").forEach((el) => {
    const r = el.getBoundingClientRect();
    out[el.dataset.test] = [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];
  });
  return out;
}

async function signIn() {
  report("signin-clicked");
  try {
    const user = await userManager().signinPopup({ popupWindowFeatures: { width: 520, height: 560 } });
    const state = document.getElementById("state");
    state.textContent = user.profile.sub + "님, 로그인되었습니다.";
    state.classList.add("on");
    requestAnimationFrame(() => report("signed-in", {
      user: user.profile.sub, innerWidth: window.innerWidth, innerHeight: window.innerHeight, rects: rects(),
    }));
  } catch (error) {
    report("signin-error", { message: String(error && error.message || error) });
  }
}

window.addEventListener("load", () => {
  if (document.body.querySelector("[data-test=signin]")) {
    report("load", { innerWidth: window.innerWidth, innerHeight: window.innerHeight, rects: rects() });
  }
});
