/*
 * Holds the owner's dashboard as three constant texts built into the program: the markup, its
 * script and its stylesheet. The markup asks for the other two as /app.js and /app.css, so they
 * must be served under those paths. On start the script looks for a session in the browser's local
 * storage, fetches the summary with it and fills the page, or shows the sign-in form if there is
 * none. A successful sign-in stores a session and takes the same loading path. The three texts are
 * tied by element ids and class names, so renaming one means changing it wherever it is used.
 */
#include "dashboard_page.h"

namespace tarvelo::cloud {

// The raw string runs to the closing )HTML" mark, so quotes and brackets in the markup need no
// escaping. The sign-in form, dashboard, empty notice and sign-out button start hidden, and the
// script uncovers what fits once it knows whether a session exists. The script tag needs defer:
// the script looks up the form and buttons as soon as it runs, and without the parsed body those
// lookups would give null and stop it. The tables are empty because the script builds their rows.
// The form has no action, since the script intercepts the submit and sends the sign-in itself.
const std::string_view OWNER_PAGE_HTML = R"HTML(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Tarvelo Online</title>
<link rel="stylesheet" href="/app.css">
<script src="/app.js" defer></script>
</head>
<body>
<header><span class="brand">🌐 Tarvelo Online</span><span id="shop-name"></span>
<button id="sign-out" class="link" hidden>Sign out</button></header>
<main>
<section id="sign-in" class="card narrow" hidden>
  <h1>Owner dashboard</h1>
  <p class="hint">Sign in with your shop account's email and password.</p>
  <form id="sign-in-form">
    <label>Email<input id="email" type="email" autocomplete="username" required></label>
    <label>Password<input id="password" type="password" autocomplete="current-password" required></label>
    <p id="sign-in-error" class="error" role="alert"></p>
    <button type="submit" id="sign-in-button">Sign in</button>
  </form>
</section>
<section id="dashboard" hidden>
  <p id="as-of" class="hint"></p>
  <div class="tiles">
    <div class="tile teal"><span>Sales today</span><b id="t-sales"></b><small id="t-tx"></small></div>
    <div class="tile green"><span>Profit today</span><b id="t-profit"></b><small id="t-cogs"></small></div>
    <div class="tile"><span>This month</span><b id="t-month"></b><small id="t-units"></small></div>
    <div class="tile"><span>Owed by debtors</span><b id="t-debt"></b><small id="t-voids"></small></div>
  </div>
  <div class="card"><h2>Last 30 days</h2><div id="chart" class="chart"></div><p id="chart-total" class="hint"></p></div>
  <div class="grid">
    <div class="card"><h2>Payments</h2><table id="payments"></table></div>
    <div class="card"><h2>Top items</h2><table id="top"></table></div>
    <div class="card"><h2>Low stock</h2><table id="low"></table></div>
    <div class="card"><h2>Cash-up</h2><table id="cashup"></table></div>
    <div class="card"><h2>Staff</h2><table id="staff"></table></div>
    <div class="card"><h2>Expenses</h2><table id="expenses"></table></div>
  </div>
</section>
<p id="empty" class="card narrow" hidden>No figures yet: switch on Tarvelo Online on the shop's main till and press "Save &amp; push now".</p>
</main>
</body>
</html>
)HTML";

// Only a 401 ends the session; other failures keep it and the figures on screen, and the next
// minute's timer tries again. The body is parsed before the status is checked, so a 401 must carry
// JSON too. Values go in through textContent, so a name holding markup shows as plain text. Bars
// scale to the best day, taken as at least 1 to avoid dividing by zero. With 30 days each slot is
// 600 / 30 = 20 wide, and a day at half the maximum is 96 high. Labels fall on indexes 1, 8, 15,
// 22 and 29, counted back from the last day.
const std::string_view OWNER_PAGE_JS = R"JS('use strict';
(function () {
  const KEY = 'tarvelo-owner-session';
  const $ = (id) => document.getElementById(id);
  const fmt = (n) => Math.round(Number(n) || 0).toLocaleString('en-US');
  const sales = (n) => `${n} ${Number(n) === 1 ? 'sale' : 'sales'}`;
  const qty = (n) => { const v = Number(n) || 0; return Number.isInteger(v) ? String(v) : v.toFixed(2); };

  function show(id, on) { $(id).hidden = !on; }

  function rows(id, list, cells, none) {
    const t = $(id);
    t.replaceChildren();
    if (!list || list.length === 0) {
      const tr = t.insertRow(); const td = tr.insertCell(); td.textContent = none; td.className = 'none';
      return;
    }
    for (const item of list) {
      const tr = t.insertRow();
      cells(item).forEach((c, i) => { const td = tr.insertCell(); td.textContent = c; if (i > 0) td.className = 'num'; });
    }
  }

  function chart(days) {
    const box = $('chart');
    box.replaceChildren();
    const NS = 'http://www.w3.org/2000/svg';
    const W = 600, H = 200, pad = 28;
    const svg = document.createElementNS(NS, 'svg');
    svg.setAttribute('viewBox', `0 0 ${W} ${H + pad}`);
    svg.setAttribute('role', 'img');
    svg.setAttribute('aria-label', 'Sales of the last 30 days');
    const max = Math.max(1, ...days.map((d) => d.sales));
    const bw = W / days.length;
    days.forEach((d, i) => {
      const h = Math.round((d.sales / max) * (H - 8));
      const r = document.createElementNS(NS, 'rect');
      r.setAttribute('x', (i * bw + 2).toFixed(1));
      r.setAttribute('y', H - h);
      r.setAttribute('width', Math.max(1, bw - 4).toFixed(1));
      r.setAttribute('height', Math.max(h, d.sales > 0 ? 2 : 0));
      r.setAttribute('class', i === days.length - 1 ? 'bar today' : 'bar');
      const tip = document.createElementNS(NS, 'title');
      tip.textContent = `${d.day}: ${fmt(d.sales)} (${sales(d.tx)})`;
      r.appendChild(tip);
      svg.appendChild(r);
      if (i % 7 === (days.length - 1) % 7) {
        // The last day's label ends at the right edge, so it is never cut off.
        const last = i === days.length - 1;
        const t = document.createElementNS(NS, 'text');
        t.setAttribute('x', last ? W : (i * bw + bw / 2).toFixed(1));
        t.setAttribute('y', H + 20);
        t.setAttribute('text-anchor', last ? 'end' : 'middle');
        t.textContent = d.day.slice(5);
        svg.appendChild(t);
      }
    });
    box.appendChild(svg);
    const total = days.reduce((s, d) => s + d.sales, 0);
    $('chart-total').textContent = `30 days: ${fmt(total)} from ${sales(days.reduce((s, d) => s + d.tx, 0))}`;
  }

  function render(data) {
    $('shop-name').textContent = data.shop_name || '';
    show('sign-in', false); show('sign-out', true);
    const s = data.snapshot;
    if (!s) { show('dashboard', false); show('empty', true); return; }
    show('empty', false); show('dashboard', true);
    const when = data.pushed_at ? new Date(data.pushed_at) : null;
    $('as-of').textContent = `Figures for ${s.date}` + (when ? ` · last update ${when.toLocaleString()}` : '');
    $('t-sales').textContent = fmt(s.sales_total);
    $('t-tx').textContent = sales(s.tx_count);
    $('t-profit').textContent = fmt(s.profit);
    $('t-cogs').textContent = `cost of goods ${fmt(s.cogs)}`;
    $('t-month').textContent = fmt(s.month_total);
    $('t-units').textContent = `${qty(s.units_sold)} units today`;
    $('t-debt').textContent = s.debtors_total === undefined ? '-' : fmt(s.debtors_total);
    $('t-voids').textContent = `${s.voids || 0} voided today`;
    const p = s.payments || { cash: s.cash, momo: s.momo };
    rows('payments', [['Cash', p.cash], ['Mobile money', p.momo], ['Card / bank', p.card], ['Credit', p.credit]]
      .filter((x) => x[1] !== undefined), (x) => [x[0], fmt(x[1])], 'No sales yet today');
    rows('top', s.top_items, (x) => [x.name, qty(x.qty), fmt(x.revenue)], 'No sales yet today');
    rows('low', s.low_stock, (x) => [x.name, `${qty(x.stock)} ${x.unit || ''}`.trim(), `reorder at ${qty(x.reorder)}`],
      'Nothing is running low');
    rows('cashup', s.cashup ? [['Expected', s.cashup.expected], ['Counted', s.cashup.counted],
      ['Variance', s.cashup.variance]] : [], (x) => [x[0], fmt(x[1])], 'No cash-up yet today');
    rows('staff', s.staff, (x) => [x.person, sales(x.clients), fmt(x.revenue)], 'No sales yet today');
    rows('expenses', s.expenses, (x) => [x.category, fmt(x.amount)], 'No expenses today');
    chart(data.days || []);
  }

  function signedOut(message) {
    localStorage.removeItem(KEY);
    $('shop-name').textContent = '';
    show('dashboard', false); show('empty', false); show('sign-out', false); show('sign-in', true);
    $('sign-in-error').textContent = message || '';
    $('email').focus();
  }

  async function load() {
    const session = localStorage.getItem(KEY);
    if (!session) { signedOut(); return; }
    try {
      const r = await fetch('/api/owner/summary', { headers: { Authorization: 'Bearer ' + session } });
      const data = await r.json();
      if (r.status === 401) { signedOut('Please sign in again.'); return; }
      if (!data.ok) throw new Error(data.error || 'unavailable');
      render(data);
    } catch (e) {
      $('as-of').textContent = 'Could not refresh: ' + e.message;
    }
  }

  $('sign-in-form').addEventListener('submit', async (ev) => {
    ev.preventDefault();
    $('sign-in-button').disabled = true;
    $('sign-in-error').textContent = '';
    try {
      const r = await fetch('/api/owner/login', {
        method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ email: $('email').value, password: $('password').value }),
      });
      const data = await r.json();
      if (!data.ok) { $('sign-in-error').textContent = data.error || 'Sign-in failed.'; return; }
      localStorage.setItem(KEY, data.session);
      $('password').value = '';
      await load();
    } catch (e) {
      $('sign-in-error').textContent = 'Could not reach the service.';
    } finally {
      $('sign-in-button').disabled = false;
    }
  });

  $('sign-out').addEventListener('click', async () => {
    const session = localStorage.getItem(KEY);
    if (session) {
      try { await fetch('/api/owner/logout', { method: 'POST', headers: { Authorization: 'Bearer ' + session } }); }
      catch (e) { /* signed out here either way */ }
    }
    signedOut();
  });

  load();
  setInterval(() => { if (localStorage.getItem(KEY)) load(); }, 60000);
})();
)JS";

// Narrow screens are the base: two tiles per row and one column of cards, widened to four tiles
// and three columns from 760px. The script shows and hides parts through the hidden attribute,
// which any display rule set here on the same element would override, so .card, .narrow and
// button.link must not set display. The classes num, none, bar and today are given by the script.
// Chart text is sized in the drawing's own 600-wide units: 18px appears as 9px when the chart is
// 300px wide. The minimum height on .error keeps the form from jumping when a message appears.
const std::string_view OWNER_PAGE_CSS = R"CSS(
* { box-sizing: border-box; }
body { margin: 0; font-family: system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; background: #F2F6F7;
  color: #1F2D33; font-size: 16px; }
header { display: flex; align-items: center; gap: 12px; padding: 12px 16px; background: #0F4C5C; color: #fff; }
header .brand { font-weight: 700; font-size: 18px; }
header #shop-name { flex: 1; opacity: .9; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
button.link { background: none; border: 1px solid rgba(255,255,255,.6); color: #fff; border-radius: 6px;
  padding: 6px 10px; font-size: 14px; }
main { padding: 12px; max-width: 1100px; margin: 0 auto; }
.card { background: #fff; border-radius: 10px; padding: 14px; margin-bottom: 12px; box-shadow: 0 1px 2px rgba(0,0,0,.08); }
.narrow { max-width: 420px; margin: 24px auto; }
h1 { font-size: 22px; margin: 0 0 6px; }
h2 { font-size: 16px; margin: 0 0 8px; color: #0F4C5C; }
.hint { color: #5B6B73; font-size: 14px; margin: 4px 0 10px; }
label { display: block; font-size: 14px; margin-bottom: 10px; }
input { display: block; width: 100%; font-size: 16px; padding: 10px; margin-top: 4px; border: 1px solid #B8C7CC;
  border-radius: 6px; }
form button { width: 100%; padding: 12px; font-size: 16px; border: 0; border-radius: 6px; background: #1E9E6A;
  color: #fff; font-weight: 600; }
.error { color: #C0392B; min-height: 1.2em; font-size: 14px; }
.tiles { display: grid; grid-template-columns: 1fr 1fr; gap: 10px; margin-bottom: 12px; }
.tile { background: #fff; border-radius: 10px; padding: 12px; box-shadow: 0 1px 2px rgba(0,0,0,.08);
  border-top: 4px solid #8AA1A9; }
.tile.teal { border-top-color: #0F8B8D; } .tile.green { border-top-color: #1E9E6A; }
.tile span { display: block; font-size: 13px; color: #5B6B73; }
.tile b { display: block; font-size: 22px; margin: 4px 0; font-variant-numeric: tabular-nums; }
.tile small { color: #5B6B73; font-size: 12px; }
.chart svg { width: 100%; height: auto; max-height: 260px; display: block; }
.chart .bar { fill: #8CC8C9; } .chart .bar.today { fill: #0F8B8D; }
.chart text { font-size: 18px; fill: #5B6B73; }
table { width: 100%; border-collapse: collapse; font-size: 14px; }
td { padding: 6px 4px; border-bottom: 1px solid #EDF1F2; }
td.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.none { color: #8A989E; }
.grid { display: grid; grid-template-columns: 1fr; gap: 0 12px; }
@media (min-width: 760px) {
  .tiles { grid-template-columns: repeat(4, 1fr); }
  .grid { grid-template-columns: 1fr 1fr 1fr; }
  main { padding: 20px; }
}
)CSS";

}  // namespace tarvelo::cloud
