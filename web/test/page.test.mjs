// The web page in headless Chromium, held against the native programs: the
// canvas against lyratool render's screen for the same files and keys, F9's
// downloads against lyraplot -p1's print files, the console against
// lyraplot's. LYRA_SITE is the built page, LYRATOOL and LYRAPLOT the native
// programs (tools/dev.sh web test sets all three).
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import zlib from 'node:zlib';
import {
  downloaded,
  launchBrowser,
  openPage,
  pickFiles,
  pressKeys,
  removeTempFolders,
  serveSite,
  site,
  tempFolder,
  top,
  waitUntilIdle,
} from './browser.mjs';

const lyratool = process.env.LYRATOOL || path.join(top, 'build/lyratool');
const lyraplot = process.env.LYRAPLOT || path.join(top, 'build/lyraplot');

const Impedance = ['WOOFER65.OCT', 'WOOFER8.OCT', 'FULLRNG4.OCT'];
const Autopower = ['HUMNOISE.OCT', 'PINKNOIS.OCT', 'ROOMRESP.OCT'];

let browser;
let server;
let origin;
let examples; // a folder with copies of the examples, where the native programs run
const keyTimings = [];

before(async () => {
  examples = tempFolder('lyra-examples-');
  for (const name of fs.readdirSync(path.join(top, 'examples'))) {
    fs.copyFileSync(path.join(top, 'examples', name), path.join(examples, name));
  }
  ({ server, origin } = await serveSite());
  browser = await launchBrowser();
});

after(async () => {
  // Keys that changed the screen; the others (F5 with five files fewer,
  // an x) have no picture to wait for.
  const drawn = keyTimings.filter((timing) => timing.toPictureMs !== null);
  if (drawn.length > 0) {
    drawn.sort((a, b) => a.toPictureMs - b.toPictureMs);
    const median = drawn[drawn.length >> 1];
    const slowest = drawn[drawn.length - 1];
    const late = drawn.filter((timing) => !timing.beforeNextFrame).length;
    console.log(
      `key to picture: ${drawn.length} keys, median ${median.toPictureMs.toFixed(1)} ms, ` +
        `slowest ${slowest.toPictureMs.toFixed(1)} ms (key bytes ${slowest.key}), ` +
        `${late} after the next animation frame`,
    );
  }
  await browser?.close();
  server?.close();
  removeTempFolders();
});

// lyratool render's screen for these files (in the examples folder) and keys.
function renderScreen(files, keys, folder = examples) {
  const out = path.join(tempFolder('lyra-render-'), 'screen.png');
  execFileSync(lyratool, ['render', '--keys', keys, '--out', out, '-p1', ...files], { cwd: folder });
  return fs.readFileSync(out);
}

// The colour of every pixel of a 4-bit palette PNG as lyratool writes it.
function pngToRgb(png) {
  let at = 8;
  let width = 0;
  let palette = null;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      assert.deepEqual([...body.subarray(8, 13)], [4, 3, 0, 0, 0]);
    }
    if (type === 'PLTE') palette = body;
    if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const rows = zlib.inflateSync(Buffer.concat(data));
  const stride = width / 2 + 1;
  const height = rows.length / stride;
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    assert.equal(rows[y * stride], 0, 'rows are unfiltered');
    for (let x = 0; x < width; x++) {
      const byte = rows[y * stride + 1 + (x >> 1)];
      const index = x & 1 ? byte & 15 : byte >> 4;
      palette.copy(rgb, 3 * (y * width + x), 3 * index, 3 * index + 3);
    }
  }
  return rgb;
}

async function canvasRgb(page) {
  const rgba = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    }
    return btoa(text);
  });
  const bytes = Buffer.from(rgba, 'base64');
  const rgb = Buffer.alloc((bytes.length / 4) * 3);
  for (let i = 0, j = 0; i < bytes.length; i += 4, j += 3) bytes.copy(rgb, j, i, i + 3);
  return rgb;
}

// The canvas pixel for pixel against lyratool render's screen.
async function assertScreen(page, files, keys, folder) {
  const expected = pngToRgb(renderScreen(files, keys, folder));
  const actual = await canvasRgb(page);
  assert.equal(actual.length, expected.length);
  let differing = 0;
  let first = -1;
  for (let i = 0; i < actual.length; i += 3) {
    if (actual.compare(expected, i, i + 3, i, i + 3) !== 0) {
      differing++;
      if (first < 0) first = i / 3;
    }
  }
  assert.equal(
    differing,
    0,
    `after "${keys}": ${differing} pixels differ, the first at x ${first % 640}, y ${Math.floor(first / 640)}`,
  );
}

async function newPage() {
  const opened = await openPage(browser, `${origin}/`);
  opened.page.on('close', () => {});
  return opened;
}

async function closePage({ page, errors }) {
  keyTimings.push(...(await page.evaluate(() => window.lyra.keyTimings)));
  await page.close();
  assert.deepEqual(errors, [], 'no script errors on the page');
}

async function consoleLines(page) {
  return page.$$eval('#console div:not(.error)', (lines) => lines.map((line) => line.textContent));
}

// lyraplot itself on these files with piped PC key bytes: its console lines
// and exit status.
function nativeViewer(files, keyBytes, folder = examples) {
  const result = spawnSync(lyraplot, ['-p1', ...files], {
    cwd: folder,
    input: Buffer.from(keyBytes),
    env: { ...process.env, DISPLAY: '', WAYLAND_DISPLAY: '' },
  });
  const text = result.stdout.toString('latin1');
  return {
    lines: text.replace(/\x07/g, '').split('\n').slice(0, -1),
    beeps: text.split('\x07').length - 1,
    status: result.status,
  };
}

const paths = (files, folder = examples) => files.map((name) => path.join(folder, name));

describe('the page', () => {
  test('is small, loads only from its own folder and shows the first screen', async () => {
    let bytes = 0;
    const walk = (folder) => {
      for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
        const file = path.join(folder, entry.name);
        if (entry.isDirectory()) walk(file);
        else bytes += fs.statSync(file).size;
      }
    };
    walk(site);
    assert.ok(bytes <= 2_000_000, `the site holds ${bytes} bytes`);

    const page = await browser.newPage();
    await page.setViewport({ width: 1000, height: 760 });
    const requests = [];
    page.on('request', (request) => requests.push(request.url()));
    await page.goto(`${origin}/#open=${Impedance.join(',')}`);
    await page.waitForFunction(() => window.lyra.firstFrameMs !== null);
    const firstFrameMs = await page.evaluate(() => window.lyra.firstFrameMs);
    const paint = await page.evaluate(
      () => performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? null,
    );
    console.log(
      `navigation to first frame: ${firstFrameMs.toFixed(1)} ms ` +
        `(first contentful paint ${paint === null ? '-' : paint.toFixed(1)} ms); site ${bytes} bytes`,
    );
    const foreign = requests.filter((url) => !url.startsWith(`${origin}/`) && !/^(data|blob):/.test(url));
    assert.deepEqual(foreign, []);
    await waitUntilIdle(page);
    await assertScreen(page, Impedance, '');

    // The screen at the largest whole scale that fits, pixels kept square.
    const layout = () =>
      page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const stage = canvas.parentElement;
        return {
          size: [canvas.width, canvas.height],
          shown: [canvas.clientWidth, canvas.clientHeight],
          room: [stage.clientWidth, stage.clientHeight],
          rendering: getComputedStyle(canvas).imageRendering,
          multiple: document.getElementById('files').multiple,
        };
      });
    for (const viewport of [{ width: 1000, height: 760 }, { width: 2000, height: 1600 }]) {
      await page.setViewport(viewport);
      // The resize event comes with the next frame.
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      const { size, shown, room, rendering, multiple } = await layout();
      const scale = Math.floor(Math.min(room[0] / 640, room[1] / 480));
      assert.deepEqual([size, shown, rendering, multiple], [[640, 480], [640 * scale, 480 * scale], 'pixelated', true]);
    }
    await page.close();
  });

  test('shows what lyratool render shows, key by key', async () => {
    const opened = await newPage();
    const { page, downloads } = opened;
    await pickFiles(page, paths(Impedance));
    // Level view, a second curve, range, phase view, inverted, analysis panel.
    let keys = '';
    for (const key of ['F1', 'F3', 'Up', 'Up', 'F7', 'I', 'F7', 'S-F2', 'Down']) {
      keys = `${keys} ${key}`.trim();
      await pressKeys(page, key);
      await assertScreen(page, Impedance, keys);
    }
    // The PNG button saves what lyratool render writes, byte for byte.
    await page.click('#save-png');
    assert.deepEqual(await downloaded(downloads, 'LYRAPLOT.png'), renderScreen(Impedance, keys));
    await closePage(opened);
  });

  test('saves the PNG while the viewer waits for a key, and F10 then ends the run cleanly', async () => {
    const opened = await newPage();
    const { page, downloads, errors } = opened;
    page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
    await pickFiles(page, paths(Impedance));
    await pressKeys(page, 'F1 F3');
    await page.click('#save-png');
    assert.deepEqual(await downloaded(downloads, 'LYRAPLOT.png'), renderScreen(Impedance, 'F1 F3'));
    await pressKeys(page, 'F10');
    assert.equal(await page.evaluate(() => window.lyra.exitCode), 0);
    assert.match(await page.$eval('#status', (status) => status.textContent), /pick files to start again/);
    await closePage(opened);
  });

  test('shows autopower spectra as lyratool render does', async () => {
    const opened = await newPage();
    await pickFiles(opened.page, paths(Autopower));
    await pressKeys(opened.page, 'F1 F2 Down F3 F7');
    await assertScreen(opened.page, Autopower, 'F1 F2 Down F3 F7');
    await closePage(opened);
  });

  test('F9 downloads the print files lyraplot -p1 writes, numbered on across runs', async () => {
    const folder = tempFolder('lyra-print-');
    fs.copyFileSync(path.join(examples, 'WOOFER8.OCT'), path.join(folder, 'WOOFER8.OCT'));
    // F1, F9, S-F1, F9, F10 as PC key bytes.
    nativeViewer(['WOOFER8.OCT'], [0, 59, 0, 67, 0, 84, 0, 67, 0, 68], folder);
    const opened = await newPage();
    const { page, downloads } = opened;
    await pickFiles(page, [path.join(folder, 'WOOFER8.OCT')]);
    await pressKeys(page, 'F1 F9 S-F1 F9');
    for (const name of ['LYRA0001.PRT', 'LYRA0002.PRT']) {
      assert.ok(
        (await downloaded(downloads, name)).equals(fs.readFileSync(path.join(folder, name))),
        `${name} as lyraplot writes it`,
      );
    }
    await pickFiles(page, [path.join(folder, 'WOOFER8.OCT')]);
    await pressKeys(page, 'F1 F9');
    assert.ok((await downloaded(downloads, 'LYRA0003.PRT')).equals(fs.readFileSync(path.join(folder, 'LYRA0001.PRT'))));
    await closePage(opened);
  });

  test('converts a .zma export as lyratool convert does, into a second curve', async () => {
    const folder = tempFolder('lyra-zma-');
    fs.copyFileSync(path.join(examples, 'WOOFER65.OCT'), path.join(folder, 'WOOFER65.OCT'));
    // An export made from the 8-inch woofer: three columns, another program's layout.
    execFileSync(lyratool, ['convert', path.join(examples, 'WOOFER8.OCT'), 'woof8.zma'], { cwd: folder });
    execFileSync(lyratool, ['convert', 'woof8.zma', 'woof8.OCT'], { cwd: folder, stdio: 'ignore' });
    const opened = await newPage();
    await pickFiles(opened.page, [path.join(folder, 'WOOFER65.OCT'), path.join(folder, 'woof8.zma')]);
    await pressKeys(opened.page, 'F1 F2');
    await assertScreen(opened.page, ['WOOFER65.OCT', 'woof8.OCT'], 'F1 F2', folder);
    await pressKeys(opened.page, 'S-F2');
    await assertScreen(opened.page, ['WOOFER65.OCT', 'woof8.OCT'], 'F1 F2 S-F2', folder);
    // A file's name is never an option, whatever it begins with.
    fs.copyFileSync(path.join(folder, 'woof8.zma'), path.join(folder, '-h.zma'));
    await pickFiles(opened.page, [path.join(folder, '-h.zma')]);
    await pressKeys(opened.page, 'F1');
    assert.deepEqual(await consoleLines(opened.page), []);
    assert.equal(await opened.page.evaluate(() => window.lyra.exitCode), null);
    await closePage(opened);
  });

  test('writes the console messages lyraplot writes, and waits as it does', async () => {
    const folder = tempFolder('lyra-bad-');
    for (const name of [...Impedance, ...Autopower]) {
      fs.copyFileSync(path.join(examples, name), path.join(folder, name));
    }
    fs.writeFileSync(path.join(folder, 'BAD.OCT'), 'not a spectrum file\r\n');
    const good = fs.readFileSync(path.join(examples, 'WOOFER8.OCT'), 'latin1').split('\r\n');
    fs.writeFileSync(path.join(folder, 'TORN.OCT'), good.slice(0, 9).join('\r\n'), 'latin1');
    fs.writeFileSync(path.join(folder, 'notes.txt'), 'no numbers in here\n');
    const odd = [...good];
    odd[20] = odd[20].replace(/\t[^\t]*\t/, '\t1.2.3\t'); // a field that is no number beeps
    fs.writeFileSync(path.join(folder, 'ODD.OCT'), odd.join('\r\n'), 'latin1');
    const cases = [
      { files: ['BAD.OCT', 'WOOFER8.OCT'], keys: 'F2' },
      { files: ['TORN.OCT', 'WOOFER8.OCT'], keys: 'F2' }, // waits for a key
      { files: ['WOOFER8.OCT', 'PINKNOIS.OCT'], keys: 'F1 F2' }, // both kinds: waits; F2 beeps
      { files: ['ODD.OCT'], keys: 'F1' },
      { files: ['PINKNOIS.OCT', 'notes.txt', 'X.DAT'], keys: 'F1' }, // an unreadable export, a bad name
      { files: ['X.DAT'], keys: 'F1' }, // no file left: ends with 255 after the key
    ];
    const KeyBytes = { F1: [0, 59], F2: [0, 60] };
    const keyBytes = (keys) => keys.split(' ').flatMap((key) => KeyBytes[key]);
    fs.writeFileSync(path.join(folder, 'X.DAT'), 'x');
    const opened = await newPage();
    for (const { files, keys } of cases) {
      // An export that cannot be read is left out, with lyratool convert's
      // reason; the viewer then sees the other files.
      const native = nativeViewer(
        files.filter((name) => name !== 'notes.txt'),
        [...keyBytes(keys), 0, 68],
        folder,
      );
      await pickFiles(opened.page, paths(files, folder));
      await pressKeys(opened.page, keys);
      const shown = (await opened.page.evaluate(() => window.lyra.exitCode)) === null;
      if (shown) await pressKeys(opened.page, 'F10');
      const lines = await consoleLines(opened.page);
      if (files.includes('notes.txt')) {
        assert.match(lines.shift(), /^Error: notes\.txt: .* -> file ignored$/);
      }
      assert.deepEqual(lines, native.lines, files.join(' '));
      assert.equal(await opened.page.evaluate(() => window.lyra.beeps), native.beeps, files.join(' '));
      assert.equal(await opened.page.evaluate(() => window.lyra.exitCode), native.status, files.join(' '));
    }
    await closePage(opened);
  });

  test('hands the viewer the PC key bytes the window gives, and leaves keys with Ctrl to the browser', async () => {
    const opened = await newPage();
    const { page } = opened;
    await pickFiles(page, paths(Impedance));
    // Keys the viewer takes without a change: the bytes it was handed show.
    const cases = [
      [['Home'], [0, 71]], [['End'], [0, 79]], [['PageUp'], [0, 73]], [['PageDown'], [0, 81]],
      [['Insert'], [0, 82]], [['Delete'], [0, 83]], [['ArrowLeft'], [0, 75]], [['ArrowRight'], [0, 77]],
      [['Enter'], [13]], [['Escape'], [27]], [['Backspace'], [8]], [['#'], [35]],
      [['Control', 'F2'], null], [['Alt', 'F3'], null], [['Tab'], null],
    ];
    for (const [keys, bytes] of cases) {
      const before = await page.evaluate(() => window.lyra.keyTimings.length);
      for (const key of keys) await page.keyboard.down(key);
      for (const key of [...keys].reverse()) await page.keyboard.up(key);
      await waitUntilIdle(page);
      const handed = await page.evaluate((from) => window.lyra.keyTimings.slice(from).map((t) => t.key), before);
      assert.deepEqual(handed, bytes ? [bytes.join(',')] : [], keys.join('+'));
    }
    await closePage(opened);
  });

  test('takes only the viewer keys from the browser, and F10 asks for new files', async () => {
    const opened = await newPage();
    const { page } = opened;
    await page.evaluate(() => {
      window.keysSeen = [];
      window.addEventListener('keydown', (event) => window.keysSeen.push([event.key, event.defaultPrevented]));
    });
    await pickFiles(page, paths(Impedance));
    await pressKeys(page, 'F1 x Down S-F3 F5 I');
    const seen = Object.fromEntries(await page.evaluate(() => window.keysSeen.filter(([key]) => key !== 'Shift')));
    assert.deepEqual(seen, { F1: true, x: false, ArrowDown: true, F3: true, F5: true, I: true });
    await assertScreen(page, Impedance, 'F1 x Down S-F3 F5 I');
    await pressKeys(page, 'F10');
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'ended');
    // The ended viewer's screen is still there to be saved.
    await page.click('#save-png');
    assert.deepEqual(await downloaded(opened.downloads, 'LYRAPLOT.png'), renderScreen(Impedance, 'F1 x Down S-F3 F5 I'));
    assert.match(await page.$eval('#status', (status) => status.textContent), /pick files to start again/);
    await pressKeys(page, 'F2'); // nobody listens now
    // Dropping files starts the viewer anew.
    const runs = await page.evaluate(() => window.lyra.runs);
    const files = Autopower.map((name) => ({ name, bytes: [...fs.readFileSync(path.join(examples, name))] }));
    await page.evaluate((dropped) => {
      const transfer = new DataTransfer();
      for (const { name, bytes } of dropped) transfer.items.add(new File([new Uint8Array(bytes)], name));
      window.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, files);
    await page.waitForFunction((before) => window.lyra.runs > before, {}, runs);
    await waitUntilIdle(page);
    await pressKeys(page, 'F2');
    await assertScreen(page, Autopower, 'F2');
    await closePage(opened);
  });
});
