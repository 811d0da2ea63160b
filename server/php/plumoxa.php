<?php
/*
 * Plumoxa server script: serves one folder of a web host to the Plumoxa clients (the desktop
 * application and plumoxa-cli). Upload this one file to the host, set the first four constants
 * below, and give the clients the file's URL, for example https://example.com/files/plumoxa.php.
 *
 * Needs PHP 8.1 or later. Use HTTPS: every request carries the password.
 */

// ---- Configuration ---------------------------------------------------------------------------

// The folder that clients see as "/". Keep it outside the web server's document root, so that
// its files are reached only through this script.
const PLUMOXA_ROOT = '/home/example/plumoxa-files';

// The one user name the script accepts.
const PLUMOXA_USER = 'example';

// The password's hash, made with password_hash(); on a machine with PHP:
//   php -r 'echo password_hash($argv[1], PASSWORD_DEFAULT), "\n";' -- 'your password'
// Paste it between the single quotes. While it is empty, nobody can log in.
const PLUMOXA_PASSWORD_HASH = '';

// The directory a client starts in ("~" in requests), inside the root.
const PLUMOXA_START_DIR = '/';

// The password check is slow on purpose (about a tenth of a second), and every request carries
// the password. So that it runs once per few minutes rather than once per file, the script
// remembers logins it has verified, as keyed hashes, in a folder of its own: this one, or when
// empty a folder in PHP's temporary folder. The script makes the folder (mode 0700) and its file
// (mode 0600), and uses none that lies under the document root, this script's folder or the
// served root, that another account owns or may enter, or that is a link; then every request
// takes the full check. Needs PHP's posix functions.
const PLUMOXA_LOGIN_CACHE_DIR = '';

// How long a verified login is remembered, in seconds; 0 checks the password on every request.
const PLUMOXA_LOGIN_CACHE_SECONDS = 300;

// ---- End of configuration --------------------------------------------------------------------

ini_set('display_errors', '0');

const PLUMOXA_RETR_PIECE_BYTES = 3 * 16384;
// What an upload's body holds besides the file: the other form fields and the multipart headers.
const PLUMOXA_FORM_ROOM = 65536;
// Half of the mean Gregorian year: the span a long listing shows a time of day for.
const PLUMOXA_SIX_MONTHS = 15778476;

/**
 * Why a login or a command failed: a code from a fixed set that clients can act on, and words for
 * people, in English. An upload over a size limit also names the limit in bytes and its setting.
 */
final class PlumoxaFailure
{
    // The C library's words for the errors that have a code of their own. PHP's file functions end
    // their warnings with them, as in "mkdir(): File exists".
    private const OS_WORDS = [
        'No such file or directory' => 'not_found',
        'File exists' => 'exists',
        'Directory not empty' => 'not_empty',
        'Not a directory' => 'not_directory',
        'Is a directory' => 'not_file',
        'Permission denied' => 'permission_denied',
        'Operation not permitted' => 'permission_denied',
        'No space left on device' => 'no_space',
        'Disk quota exceeded' => 'no_space',
        'File too large' => 'no_space',
        'File name too long' => 'name_not_allowed',
    ];

    public function __construct(
        public readonly string $code,
        public readonly string $text,
        public readonly ?int $limit = null,
        public readonly string $setting = ''
    ) {
    }

    public static function login(): self
    {
        return new self('login', 'the user name or the password is wrong');
    }

    public static function notFound(): self
    {
        return new self('not_found', 'No such file or directory');
    }

    public static function nameNotAllowed(): self
    {
        return new self('name_not_allowed', 'not a name the server takes: it is empty, "." or "..", or holds "/",'
            . ' a line break or a character the reply cannot carry');
    }

    public static function notFile(): self
    {
        return new self('not_file', 'not a regular file');
    }

    public static function tooLarge(int $limit, string $setting, string $what): self
    {
        $text = $what . ' is larger than the ' . $limit . ' bytes of ' . $setting;
        return new self('too_large', $text, $limit, $setting);
    }

    /**
     * The failure of the file function that failed last, as its warning tells it; words that are
     * not the C library's alone (they would show the host's paths) give way to the fallback.
     */
    public static function ofLastError(string $fallback): self
    {
        $message = (string) (error_get_last()['message'] ?? '');
        $at = strrpos($message, ': ');
        $words = $at === false ? '' : substr($message, $at + 2);
        if (isset(self::OS_WORDS[$words])) {
            return new self(self::OS_WORDS[$words], $words);
        }
        return new self('failed', $words !== '' && strpbrk($words, "/'\"") === false ? $words : $fallback);
    }
}

/**
 * Runs a file function with its warnings silenced: null when it succeeded, else why it failed.
 *
 * @param callable(): bool $operation
 */
function plumoxa_attempt(callable $operation, string $fallback): ?PlumoxaFailure
{
    error_clear_last();
    return @$operation() ? null : PlumoxaFailure::ofLastError($fallback);
}

/** A size setting of PHP in bytes, read as PHP reads its shorthand: a whole number, then K, M or G. */
function plumoxa_ini_bytes(string $name): int
{
    $value = (string) ini_get($name);
    if (preg_match('/^\s*([-+]?\d+)\s*([kmg]?)\s*$/i', $value, $parts) !== 1) {
        return (int) $value;
    }
    return (int) $parts[1] * ['' => 1, 'k' => 1024, 'm' => 1048576, 'g' => 1073741824][strtolower($parts[2])];
}

/**
 * The largest file an upload can carry on this host and the setting that makes it so, or null when
 * nothing limits it: upload_max_filesize, or post_max_size less the room of the other fields.
 *
 * @return array{setting: string, bytes: int}|null
 */
function plumoxa_upload_limit(): ?array
{
    $limits = [];
    $file = plumoxa_ini_bytes('upload_max_filesize');
    if ($file > 0) {
        $limits['upload_max_filesize'] = $file;
    }
    $post = plumoxa_ini_bytes('post_max_size');
    if ($post > 0) {
        $limits['post_max_size'] = max(0, $post - PLUMOXA_FORM_ROOM);
    }
    if ($limits === []) {
        return null;
    }
    // Stable: on a tie upload_max_filesize stays first.
    asort($limits);
    $setting = (string) array_key_first($limits);
    return ['setting' => $setting, 'bytes' => $limits[$setting]];
}

/**
 * The protocol's tagged reply text. A failed reply ends with a line after command_result that says
 * why, and a successful CONN may say there how large an upload can be; clients that do not know
 * these lines skip them, as they skip any text between the items they search for.
 */
final class PlumoxaReply
{
    private string $text = '';
    private string $command;

    public function __construct(string $command)
    {
        // The word is echoed only when it looks like a command word, so no request text can
        // reach the reply through it.
        $this->command = preg_match('/^[A-Z]{1,16}$/', $command) === 1 ? $command : '';
    }

    public function text(): string
    {
        return $this->text;
    }

    public function loginFailed(PlumoxaFailure $failure): void
    {
        $this->addFailedItems('FALSE', $failure);
    }

    public function commandFailed(PlumoxaFailure $failure): void
    {
        $this->addFailedItems('TRUE', $failure);
    }

    /** @param array{setting: string, bytes: int}|null $uploadLimit */
    public function commandSucceeded(string $currentDir, int $resultCount, ?array $uploadLimit = null): void
    {
        $this->addItem('login_result', 'TRUE');
        $this->addItem('command', $this->command);
        $this->addItem('command_result', 'TRUE');
        if ($uploadLimit !== null) {
            $this->text .= '<upload_limit setting="' . self::escaped($uploadLimit['setting']) . '">'
                . $uploadLimit['bytes'] . "</upload_limit>\n";
        }
        $this->addItem('current_dir', $currentDir);
        $this->addItem('result_count', (string) $resultCount);
    }

    /** @param string[] $lines */
    public function addListBlock(string $path, array $lines): void
    {
        $this->text .= '<list path="' . $path . "\">\n";
        foreach ($lines as $line) {
            $this->addItem('path', $line);
        }
        $this->text .= "</list>\n";
    }

    public function openRetrBlock(): void
    {
        $this->text .= '<retr>';
    }

    public static function retrClosing(): string
    {
        return "\n</retr>\n";
    }

    private function addItem(string $tag, string $value): void
    {
        $this->text .= '<' . $tag . '>' . $value . '</' . $tag . ">\n";
    }

    private function addFailedItems(string $loginResult, PlumoxaFailure $failure): void
    {
        $this->addItem('login_result', $loginResult);
        $this->addItem('command', $this->command);
        $this->addItem('command_result', 'FALSE');
        $this->text .= '<failure code="' . $failure->code . '"';
        if ($failure->limit !== null) {
            $this->text .= ' limit="' . $failure->limit . '" setting="' . self::escaped($failure->setting) . '"';
        }
        $this->text .= '>' . self::escaped($failure->text) . "</failure>\n";
    }

    // Text for a failure line: on one line, and unable to hold any tag or end an attribute early.
    private static function escaped(string $text): string
    {
        $oneLine = (string) preg_replace('/[\x00-\x1f\x7f]/', ' ', $text);
        return htmlspecialchars($oneLine, ENT_COMPAT | ENT_SUBSTITUTE, 'UTF-8');
    }
}

/**
 * Request paths inside the root. Every path is resolved with realpath(), so a symbolic link is
 * followed only when it ends inside the root; the operations then work on the resolved path.
 */
final class PlumoxaJail
{
    private ?string $realRoot;

    public function __construct(string $root)
    {
        $real = realpath($root);
        $this->realRoot = $real !== false && is_dir($real) ? $real : null;
    }

    public function isUsable(): bool
    {
        return $this->realRoot !== null;
    }

    /** The absolute path that a request's "dir" names, or null when it is not one. */
    public static function normalize(string $dir, string $startDir): ?string
    {
        if (strpos($dir, "\0") !== false) {
            return null;
        }
        if ($dir === '~' || strncmp($dir, '~/', 2) === 0) {
            $result = $startDir === '/' ? '' : $startDir;
            $rest = substr($dir, 1);
        } elseif (strncmp($dir, '/', 1) === 0) {
            $result = '';
            $rest = $dir;
        } else {
            return null;
        }
        foreach (explode('/', $rest) as $part) {
            if ($part === '' || $part === '.') {
                continue;
            }
            if ($part === '..') {
                return null;
            }
            $result .= '/' . $part;
        }
        return $result === '' ? '/' : $result;
    }

    public static function isPlainName(string $name): bool
    {
        return $name !== '' && $name !== '.' && $name !== '..' && strpos($name, '/') === false
            && strpos($name, "\0") === false;
    }

    public static function join(string $dir, string $name): string
    {
        return (substr($dir, -1) === '/' ? $dir : $dir . '/') . $name;
    }

    /** The real path of a directory inside the root, or null. */
    public function directory(string $path): ?string
    {
        $real = $this->realPath($path);
        return $real !== null && is_dir($real) ? $real : null;
    }

    /**
     * The real path and lstat() of an existing entry below the root, or null. A link is followed
     * to its end, which must lie inside the root.
     *
     * @return array{path: string, stat: array}|null
     */
    public function resolve(string $path): ?array
    {
        $real = $this->realPath($path);
        if ($real === null || $real === $this->realRoot) {
            return null;
        }
        $status = @lstat($real);
        if ($status === false || self::isLink($status['mode'])) {
            return null;
        }
        return ['path' => $real, 'stat' => $status];
    }

    public static function isDirectory(int $mode): bool
    {
        return ($mode & 0170000) === 0040000;
    }

    public static function isLink(int $mode): bool
    {
        return ($mode & 0170000) === 0120000;
    }

    public static function isRegular(int $mode): bool
    {
        return ($mode & 0170000) === 0100000;
    }

    /**
     * Why directory() or resolve() gave nothing for a path. A path that leads outside the root, or
     * to the root where an entry is wanted, is "not found", as if it did not exist.
     */
    public function failureAt(string $path): PlumoxaFailure
    {
        if ($this->realRoot === null) {
            return PlumoxaFailure::notFound();
        }
        $full = $this->fullPath($path);
        if (realpath($full) === false) {
            // realpath() keeps its reason to itself; opening the path tells it.
            return plumoxa_attempt(function () use ($full): bool {
                $handle = opendir($full);
                if ($handle === false) {
                    return false;
                }
                closedir($handle);
                return true;
            }, 'No such file or directory') ?? PlumoxaFailure::notFound();
        }
        $real = $this->realPath($path);
        if ($real !== null && !is_dir($real)) {
            return new PlumoxaFailure('not_directory', 'Not a directory');
        }
        return PlumoxaFailure::notFound();
    }

    private function fullPath(string $path): string
    {
        return $this->realRoot === '/' ? $path : $this->realRoot . $path;
    }

    private function realPath(string $path): ?string
    {
        if ($this->realRoot === null) {
            return null;
        }
        $full = $this->fullPath($path);
        $real = realpath($full);
        if ($real === false) {
            return null;
        }
        if ($real === $this->realRoot) {
            return $real;
        }
        $prefix = $this->realRoot === '/' ? '/' : $this->realRoot . '/';
        return strncmp($real, $prefix, strlen($prefix)) === 0 ? $real : null;
    }
}

/** What a reply can carry: UTF-8 text that cannot end a tag early or break a line. */
function plumoxa_can_carry(string $text): bool
{
    if (strpbrk($text, "\r\n") !== false || strpos($text, '">') !== false) {
        return false;
    }
    foreach (['</path>', '</list>', '</current_dir>'] as $closing) {
        if (stripos($text, $closing) !== false) {
            return false;
        }
    }
    return preg_match('//u', $text) === 1;
}

function plumoxa_log(string $text, string $subject): void
{
    error_log('plumoxa.php: ' . $text . ' "' . addcslashes($subject, "\0..\37\"\\\177..\377") . '"');
}

/** The long listing layout of a directory's entries, sorted by name. */
final class PlumoxaLister
{
    private const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

    /** @var array<int, string> */
    private array $owners = [];
    /** @var array<int, string> */
    private array $groups = [];

    public function __construct(private PlumoxaJail $jail)
    {
    }

    /** @return string[]|PlumoxaFailure */
    public function listing(string $path): array|PlumoxaFailure
    {
        $real = $this->jail->directory($path);
        if ($real === null) {
            return $this->jail->failureAt($path);
        }
        error_clear_last();
        $names = @scandir($real, SCANDIR_SORT_NONE);
        if ($names === false) {
            return PlumoxaFailure::ofLastError('cannot read the directory');
        }
        $rows = [];
        foreach ($names as $name) {
            $name = (string) $name;
            if ($name === '.' || $name === '..') {
                continue;
            }
            $entryPath = $real . '/' . $name;
            $status = @lstat($entryPath);
            if ($status === false) {
                continue;
            }
            $type = self::typeCharacter($status['mode']);
            $shown = $name;
            if ($type === 'l') {
                $target = $this->jail->resolve(PlumoxaJail::join($path, $name));
                if ($target !== null && PlumoxaJail::isDirectory($target['stat']['mode'])) {
                    $type = 'D';
                }
                $link = @readlink($entryPath);
                $shown .= ' -> ' . ($link === false ? '' : $link);
            }
            if (!plumoxa_can_carry($shown)) {
                plumoxa_log('left out of the listing of ' . $path . ', a name the reply cannot carry:', $shown);
                continue;
            }
            $rows[] = [
                'name' => $shown,
                'type' => $type,
                'mode' => $status['mode'],
                'links' => (string) $status['nlink'],
                'owner' => $this->owner($status['uid']),
                'group' => $this->group($status['gid']),
                'size' => sprintf('%u', $status['size']),
                'mtime' => $status['mtime'],
            ];
        }
        usort($rows, fn(array $a, array $b): int => strcmp($a['name'], $b['name']));

        $widths = ['links' => 0, 'owner' => 0, 'group' => 0, 'size' => 0];
        foreach ($rows as $row) {
            foreach ($widths as $column => $width) {
                $widths[$column] = max($width, strlen($row[$column]));
            }
        }
        $now = time();
        $lines = [];
        foreach ($rows as $row) {
            $lines[] = $row['type'] . self::permissions($row['mode']) . ' '
                . str_pad($row['links'], $widths['links'], ' ', STR_PAD_LEFT) . ' '
                . str_pad($row['owner'], $widths['owner']) . ' '
                . str_pad($row['group'], $widths['group']) . ' '
                . str_pad($row['size'], $widths['size'], ' ', STR_PAD_LEFT) . ' '
                . self::formatDate($row['mtime'], $now) . ' ' . $row['name'];
        }
        return $lines;
    }

    public static function formatDate(int $modified, int $now): string
    {
        $month = self::MONTHS[(int) date('n', $modified) - 1];
        $day = sprintf('%2d', (int) date('j', $modified));
        $recent = $modified > $now - PLUMOXA_SIX_MONTHS && $modified <= $now;
        return $month . ' ' . $day . ' ' . ($recent ? date('H:i', $modified) : sprintf('%5d', (int) date('Y', $modified)));
    }

    private static function typeCharacter(int $mode): string
    {
        switch ($mode & 0170000) {
            case 0040000:
                return 'd';
            case 0120000:
                return 'l';
            case 0010000:
                return 'p';
            case 0140000:
                return 's';
            case 0020000:
                return 'c';
            case 0060000:
                return 'b';
        }
        return '-';
    }

    private static function permissions(int $mode): string
    {
        $text = '';
        foreach ([0400, 0200, 0100, 040, 020, 010, 04, 02, 01] as $index => $bit) {
            $text .= ($mode & $bit) !== 0 ? 'rwx'[$index % 3] : '-';
        }
        return $text;
    }

    private function owner(int $uid): string
    {
        if (!isset($this->owners[$uid])) {
            $entry = function_exists('posix_getpwuid') ? @posix_getpwuid($uid) : false;
            $this->owners[$uid] = self::usableName(is_array($entry) ? (string) $entry['name'] : '', $uid);
        }
        return $this->owners[$uid];
    }

    private function group(int $gid): string
    {
        if (!isset($this->groups[$gid])) {
            $entry = function_exists('posix_getgrgid') ? @posix_getgrgid($gid) : false;
            $this->groups[$gid] = self::usableName(is_array($entry) ? (string) $entry['name'] : '', $gid);
        }
        return $this->groups[$gid];
    }

    // A name that would not stay one word of the line is shown as the number.
    private static function usableName(string $name, int $id): string
    {
        return $name !== '' && strpbrk($name, " \t") === false && plumoxa_can_carry($name) ? $name : (string) $id;
    }
}

/** Runs the commands of a logged-in request. */
final class PlumoxaCommands
{
    private PlumoxaLister $lister;

    public function __construct(private PlumoxaJail $jail, private ?string $startDir)
    {
        $this->lister = new PlumoxaLister($jail);
    }

    /** The directory a request acts in, or null. */
    public function directory(string $dir): ?string
    {
        if ($this->startDir === null) {
            return null;
        }
        $normalized = PlumoxaJail::normalize($dir, $this->startDir);
        return $normalized !== null && plumoxa_can_carry($normalized) ? $normalized : null;
    }

    public static function isCreatableName(string $name): bool
    {
        return PlumoxaJail::isPlainName($name) && plumoxa_can_carry($name);
    }

    /**
     * @param array<string, string> $fields
     * @return array{failure: ?PlumoxaFailure, currentDir: string, lists: array, retr: ?array, uploadLimit: ?array}
     */
    public function run(array $fields): array
    {
        $outcome = ['failure' => null, 'currentDir' => '', 'lists' => [], 'retr' => null, 'uploadLimit' => null];
        $command = $fields['cmd'];
        if ($command === 'CONN') {
            return $this->connect($outcome);
        }
        $dir = $this->directory($fields['dir']);
        if ($dir === null) {
            $outcome['failure'] = $this->noDirectory();
            return $outcome;
        }
        $param0 = $fields['param0'] ?? '';
        $param1 = $fields['param1'] ?? '';
        $outcome['failure'] = match ($command) {
            'LIST' => $this->listInto($dir, $outcome),
            'RETR' => $this->retrieve($dir, $param0, $outcome),
            'MKD' => $this->makeDirectory($dir, $param0),
            'RM' => $this->remove($dir, $param0, false),
            'RMD' => $this->remove($dir, $param0, true),
            'CHMOD' => $this->changeMode($dir, $param0, $param1),
            'REN' => $this->rename($dir, $param0, $param1),
            'STOR' => new PlumoxaFailure('failed', 'STOR takes its file in a multipart/form-data body'),
            default => new PlumoxaFailure('failed', 'unknown command'),
        };
        if ($outcome['failure'] === null) {
            $outcome['currentDir'] = $dir;
        }
        return $outcome;
    }

    // Why directory() gave nothing: a start directory that the configuration got wrong, or a
    // directory that is no usable path.
    private function noDirectory(): PlumoxaFailure
    {
        return $this->startDir === null
            ? new PlumoxaFailure('not_found', 'PLUMOXA_START_DIR is not a directory inside PLUMOXA_ROOT')
            : PlumoxaFailure::notFound();
    }

    // The client's tree accepts lines only for directories it already knows, so the listings go
    // from the root down to the starting directory.
    private function connect(array $outcome): array
    {
        if ($this->startDir === null) {
            $outcome['failure'] = $this->noDirectory();
            return $outcome;
        }
        $paths = ['/'];
        $path = '';
        foreach (explode('/', $this->startDir) as $part) {
            if ($part !== '') {
                $path .= '/' . $part;
                $paths[] = $path;
            }
        }
        foreach ($paths as $path) {
            $outcome['failure'] = $this->listInto($path, $outcome);
            if ($outcome['failure'] !== null) {
                return $outcome;
            }
        }
        $outcome['currentDir'] = $this->startDir;
        $outcome['uploadLimit'] = plumoxa_upload_limit();
        return $outcome;
    }

    private function listInto(string $dir, array &$outcome): ?PlumoxaFailure
    {
        $lines = $this->lister->listing($dir);
        if ($lines instanceof PlumoxaFailure) {
            return $lines;
        }
        $outcome['lists'][] = ['path' => $dir, 'lines' => $lines];
        return null;
    }

    /**
     * The entry that a name in a directory stands for, a link inside the root followed to its end,
     * or why there is none.
     *
     * @return array{path: string, stat: array}|PlumoxaFailure
     */
    private function entry(string $dir, string $name): array|PlumoxaFailure
    {
        if (!PlumoxaJail::isPlainName($name)) {
            return PlumoxaFailure::nameNotAllowed();
        }
        $path = PlumoxaJail::join($dir, $name);
        return $this->jail->resolve($path) ?? $this->jail->failureAt($path);
    }

    private function retrieve(string $dir, string $name, array &$outcome): ?PlumoxaFailure
    {
        $entry = $this->entry($dir, $name);
        if ($entry instanceof PlumoxaFailure) {
            return $entry;
        }
        if (!PlumoxaJail::isRegular($entry['stat']['mode'])) {
            return PlumoxaFailure::notFile();
        }
        error_clear_last();
        $file = @fopen($entry['path'], 'rb');
        if ($file === false) {
            return PlumoxaFailure::ofLastError('cannot open the file');
        }
        $status = fstat($file);
        if ($status === false || !PlumoxaJail::isRegular($status['mode'])) {
            fclose($file);
            return PlumoxaFailure::notFile();
        }
        $outcome['retr'] = ['file' => $file, 'size' => $status['size']];
        return null;
    }

    private function makeDirectory(string $dir, string $name): ?PlumoxaFailure
    {
        if (!self::isCreatableName($name)) {
            return PlumoxaFailure::nameNotAllowed();
        }
        $real = $this->jail->directory($dir);
        if ($real === null) {
            return $this->jail->failureAt($dir);
        }
        return plumoxa_attempt(fn(): bool => mkdir($real . '/' . $name, 0777), 'cannot make the directory');
    }

    private function remove(string $dir, string $name, bool $directory): ?PlumoxaFailure
    {
        if (!PlumoxaJail::isPlainName($name)) {
            return PlumoxaFailure::nameNotAllowed();
        }
        $real = $this->jail->directory($dir);
        if ($real === null) {
            return $this->jail->failureAt($dir);
        }
        $path = $real . '/' . $name;
        $status = @lstat($path);
        if ($status === false) {
            return $this->jail->failureAt(PlumoxaJail::join($dir, $name));
        }
        // RM takes files and links (a link to a directory included), RMD only real, empty directories.
        if (PlumoxaJail::isDirectory($status['mode']) !== $directory) {
            return $directory ? new PlumoxaFailure('not_directory', 'Not a directory')
                : new PlumoxaFailure('not_file', 'Is a directory');
        }
        return $directory ? plumoxa_attempt(fn(): bool => rmdir($path), 'cannot remove the directory')
            : plumoxa_attempt(fn(): bool => unlink($path), 'cannot remove the file');
    }

    private function changeMode(string $dir, string $name, string $mode): ?PlumoxaFailure
    {
        if (preg_match('/^[0-7]{3}$/D', $mode) !== 1) {
            return new PlumoxaFailure('bad_mode', 'the mode must be three octal digits, such as 644');
        }
        // A link is followed to its target, but only inside the root.
        $entry = $this->entry($dir, $name);
        if ($entry instanceof PlumoxaFailure) {
            return $entry;
        }
        return plumoxa_attempt(fn(): bool => chmod($entry['path'], octdec($mode)), 'cannot change the mode');
    }

    private function rename(string $dir, string $from, string $to): ?PlumoxaFailure
    {
        if (!PlumoxaJail::isPlainName($from) || !self::isCreatableName($to)) {
            return PlumoxaFailure::nameNotAllowed();
        }
        $real = $this->jail->directory($dir);
        if ($real === null) {
            return $this->jail->failureAt($dir);
        }
        if (@lstat($real . '/' . $from) === false) {
            return $this->jail->failureAt(PlumoxaJail::join($dir, $from));
        }
        // PHP has no rename that refuses to replace: check first, at the cost of a small race.
        $target = $real . '/' . $to;
        if (@lstat($target) !== false) {
            return new PlumoxaFailure('exists', 'File exists');
        }
        return plumoxa_attempt(fn(): bool => rename($real . '/' . $from, $target), 'cannot rename');
    }

    /**
     * Stores an uploaded file: it is moved to a temporary name beside the target and renamed
     * over the target only when it is whole, so the target is either the old file or the new one.
     *
     * @param array<string, mixed> $upload one entry of $_FILES
     */
    public function store(string $dirField, string $fileName, array $upload, string &$currentDir): ?PlumoxaFailure
    {
        $dir = $this->directory($dirField);
        if ($dir === null) {
            return $this->noDirectory();
        }
        if (!self::isCreatableName($fileName)) {
            return PlumoxaFailure::nameNotAllowed();
        }
        $real = $this->jail->directory($dir);
        if ($real === null) {
            return $this->jail->failureAt($dir);
        }
        if (!is_uploaded_file($upload['tmp_name'])) {
            return new PlumoxaFailure('failed', 'PHP did not keep the uploaded file');
        }
        $target = $real . '/' . $fileName;
        $existing = @lstat($target);
        if ($existing !== false) {
            // A link is replaced by the upload, never written through; one that leads to a
            // directory inside the root stands for that directory, so the upload fails like it would on it.
            $isDirectory = PlumoxaJail::isDirectory($existing['mode']);
            if (PlumoxaJail::isLink($existing['mode'])) {
                $resolved = $this->jail->resolve(PlumoxaJail::join($dir, $fileName));
                $isDirectory = $resolved !== null && PlumoxaJail::isDirectory($resolved['stat']['mode']);
            }
            if ($isDirectory) {
                return new PlumoxaFailure('not_file', 'Is a directory');
            }
        }
        error_clear_last();
        $temporary = self::createTemporary($real);
        if ($temporary === null) {
            return PlumoxaFailure::ofLastError('cannot create a temporary file beside the target');
        }
        // Removed however the script ends, unless it became the target.
        $committed = false;
        register_shutdown_function(function () use ($temporary, &$committed): void {
            if (!$committed) {
                @unlink($temporary);
            }
        });
        $failure = plumoxa_attempt(fn(): bool => move_uploaded_file($upload['tmp_name'], $temporary),
            'cannot move the upload beside its target');
        if ($failure === null && @filesize($temporary) !== (int) $upload['size']) {
            $failure = new PlumoxaFailure('failed', 'the upload did not arrive whole');
        }
        if ($failure === null && $existing !== false && PlumoxaJail::isRegular($existing['mode'])) {
            $failure = plumoxa_attempt(fn(): bool => chmod($temporary, $existing['mode'] & 0777),
                'cannot keep the mode of the file it replaces');
        }
        $failure ??= plumoxa_attempt(fn(): bool => self::syncFile($temporary), 'cannot write the upload to disk');
        $failure ??= plumoxa_attempt(fn(): bool => rename($temporary, $target), 'cannot put the upload in place');
        if ($failure !== null) {
            return $failure;
        }
        $committed = true;
        $currentDir = $dir;
        return null;
    }

    private static function createTemporary(string $directory): ?string
    {
        for ($attempt = 0; $attempt < 8; ++$attempt) {
            $path = $directory . '/.plumoxa-upload-' . bin2hex(random_bytes(8));
            // Mode "x" creates the file exclusively and never follows a link of that name.
            $handle = @fopen($path, 'x');
            if ($handle !== false) {
                fclose($handle);
                return $path;
            }
        }
        return null;
    }

    private static function syncFile(string $path): bool
    {
        if (!function_exists('fsync')) {
            return true;
        }
        $handle = @fopen($path, 'rb');
        if ($handle === false) {
            return false;
        }
        $synced = fsync($handle);
        fclose($handle);
        return $synced;
    }
}

/**
 * Logins verified recently, so that the slow password check need not run on every request.
 *
 * The file holds a random key and, for each login that passed the full check, a keyed hash
 * (HMAC-SHA256 under that key) of the user name and password presented and of the configured
 * user and password hash, with the time it expires; never the password itself. A request whose
 * credentials match a live entry is let in; any other, a wrong password among them, takes the
 * full check, and only one that passes it is remembered. A changed configuration matches no entry. When no entry is live
 * the next one comes with a new key, so an expired file tells nothing. Anything amiss with the
 * folder or the file (a link, another owner, wider modes, text that does not read) leaves the
 * full check to every request.
 */
final class PlumoxaLoginCache
{
    private const FILE = 'logins';
    private const HEADER = 'plumoxa-logins 1';
    // Only the one account's password can pass the check, but bcrypt reads no more than 72 bytes
    // of it: longer passwords that share them pass too.
    private const MOST_ENTRIES = 8;

    private ?string $directory = null;

    public function __construct(string $configured, private int $seconds)
    {
        if ($seconds > 0 && function_exists('posix_geteuid')) {
            $this->directory = self::ownDirectory(
                $configured !== '' ? $configured
                    : rtrim(sys_get_temp_dir(), '/') . '/plumoxa-logins-' . substr(hash('sha256', __FILE__), 0, 16)
            );
        }
    }

    /** Whether these credentials passed the full check and their entry has not expired. */
    public function remembers(string $user, string $password): bool
    {
        $state = $this->read();
        if ($state === null) {
            return false;
        }
        $tag = self::tag($state['key'], $user, $password);
        $found = false;
        // Every entry is compared, each in constant time.
        foreach ($state['entries'] as [$entryTag, $expires]) {
            $found = hash_equals($entryTag, $tag) && $this->isLive($expires) || $found;
        }
        return $found;
    }

    /** Remembers credentials that have just passed the full check. */
    public function remember(string $user, string $password): void
    {
        if ($this->directory === null) {
            return;
        }
        $state = $this->read();
        $live = $state === null ? [] : array_values(array_filter(
            $state['entries'],
            fn (array $entry): bool => $this->isLive($entry[1])
        ));
        $key = $live === [] ? random_bytes(32) : $state['key'];
        $live[] = [self::tag($key, $user, $password), time() + $this->seconds];
        $text = self::HEADER . "\nkey " . bin2hex($key) . "\n";
        foreach (array_slice($live, -self::MOST_ENTRIES) as [$tag, $expires]) {
            $text .= $tag . ' ' . $expires . "\n";
        }
        $this->write($text);
    }

    // An entry that expires further ahead than the configured time (a clock set back, a shorter
    // setting) is not live either.
    private function isLive(int $expires): bool
    {
        $now = time();
        return $expires > $now && $expires <= $now + $this->seconds;
    }

    private static function tag(string $key, string $user, string $password): string
    {
        // Lengths first, so that no two different triples read as the same text.
        return hash_hmac('sha256', pack('NNN', strlen($user), strlen($password), strlen(PLUMOXA_USER)) . $user
            . $password . PLUMOXA_USER . PLUMOXA_PASSWORD_HASH, $key);
    }

    /**
     * The folder, made if missing, when only this account may use it and it lies outside every
     * folder that is served; else null.
     */
    private static function ownDirectory(string $path): ?string
    {
        // Silenced: a host's open_basedir may keep any of these out of reach, which only turns
        // the cache off.
        $parent = @realpath(dirname($path));
        $name = basename($path);
        if ($parent === false || $name === '' || $name === '.' || $name === '..') {
            return null;
        }
        $directory = rtrim($parent, '/') . '/' . $name;
        // A served folder that cannot be resolved might hold the folder: then no cache.
        foreach ([dirname(__FILE__), PLUMOXA_ROOT, (string) ($_SERVER['DOCUMENT_ROOT'] ?? '')] as $served) {
            if ($served === '') {
                continue;
            }
            $real = @realpath($served);
            if ($real === false || $directory === $real || str_starts_with($directory, rtrim($real, '/') . '/')) {
                return null;
            }
        }
        if (!@file_exists($directory) && !@is_link($directory)) {
            @mkdir($directory, 0700);
        }
        return self::isOwnPrivate($directory, 0040000) ? $directory : null;
    }

    /** An entry of that type (not a link) that this account owns and nobody else may use. */
    private static function isOwnPrivate(string $path, int $type): bool
    {
        $status = @lstat($path);
        return $status !== false && ($status['mode'] & 0170000) === $type && ($status['mode'] & 0077) === 0
            && $status['uid'] === posix_geteuid();
    }

    /** @return array{key: string, entries: list<array{0: string, 1: int}>}|null */
    private function read(): ?array
    {
        if ($this->directory === null) {
            return null;
        }
        $path = $this->directory . '/' . self::FILE;
        if (!self::isOwnPrivate($path, 0100000)) {
            return null;
        }
        $text = @file_get_contents($path);
        $lines = $text === false ? [] : explode("\n", $text);
        if (count($lines) < 3 || $lines[0] !== self::HEADER || array_pop($lines) !== ''
            || preg_match('/^key ([0-9a-f]{64})$/', $lines[1], $key) !== 1) {
            return null;
        }
        $entries = [];
        foreach (array_slice($lines, 2) as $line) {
            if (preg_match('/^([0-9a-f]{64}) (\d{1,12})$/', $line, $entry) !== 1) {
                return null;
            }
            $entries[] = [$entry[1], (int) $entry[2]];
        }
        return ['key' => (string) hex2bin($key[1]), 'entries' => $entries];
    }

    /** Replaces the file whole, so that a request reading it meanwhile sees the old text or the new. */
    private function write(string $text): void
    {
        // tempnam() makes the file with mode 0600.
        $temporary = @tempnam($this->directory, self::FILE . '.');
        if ($temporary === false) {
            return;
        }
        if (dirname($temporary) !== $this->directory || @file_put_contents($temporary, $text) !== strlen($text)
            || !@rename($temporary, $this->directory . '/' . self::FILE)) {
            @unlink($temporary);
        }
    }
}

/** One request: checks the credentials, runs the command and writes the reply. */
final class PlumoxaServer
{
    private PlumoxaCommands $commands;

    public function __construct()
    {
        $jail = new PlumoxaJail(PLUMOXA_ROOT);
        $startDir = PlumoxaJail::normalize(PLUMOXA_START_DIR, '/');
        if ($startDir !== null && (strncmp(PLUMOXA_START_DIR, '/', 1) !== 0 || $jail->directory($startDir) === null
            || !plumoxa_can_carry($startDir))) {
            $startDir = null;
        }
        $this->commands = new PlumoxaCommands($jail, $startDir);
    }

    public function handle(): void
    {
        // Paths are checked afresh on every request, never from PHP's path caches.
        clearstatcache(true);
        if (($_SERVER['REQUEST_METHOD'] ?? '') !== 'POST') {
            header('Content-Type: text/plain; charset=utf-8');
            echo "plumoxa.php: a Plumoxa file store; its protocol is spoken by POST.\n";
            return;
        }
        $contentType = strtolower((string) ($_SERVER['CONTENT_TYPE'] ?? ''));
        $isForm = strncmp($contentType, 'application/x-www-form-urlencoded', 33) === 0;
        $isMultipart = strncmp($contentType, 'multipart/form-data', 19) === 0;
        if (!$isForm && !$isMultipart) {
            self::badRequest('the body must be a form or multipart/form-data');
            return;
        }
        // PHP drops a body over post_max_size whole, so no field of it arrived, the login included.
        $postLimit = plumoxa_ini_bytes('post_max_size');
        if ($postLimit > 0 && (int) ($_SERVER['CONTENT_LENGTH'] ?? 0) > $postLimit) {
            $reply = new PlumoxaReply($isMultipart ? 'STOR' : '');
            $reply->loginFailed(PlumoxaFailure::tooLarge($postLimit, 'post_max_size', 'the request'));
            self::sendReply($reply->text());
            return;
        }
        $fields = self::requiredFields();
        if ($fields === null) {
            self::badRequest('user, password, dir and cmd are required');
            return;
        }
        $upload = $isMultipart ? ($_FILES['file'] ?? null) : null;
        if ($upload !== null && (!is_array($upload) || !is_string($upload['name'] ?? null) || $fields['cmd'] !== 'STOR')) {
            self::badRequest('the multipart body is malformed');
            return;
        }
        if ($upload !== null && $upload['error'] === UPLOAD_ERR_PARTIAL) {
            self::badRequest('the multipart body did not arrive whole');
            return;
        }

        $reply = new PlumoxaReply($fields['cmd']);
        if (!self::loginMatches($fields['user'], $fields['password'])) {
            $reply->loginFailed(PlumoxaFailure::login());
            self::sendReply($reply->text());
            return;
        }
        if ($upload !== null) {
            $this->store($fields, $upload, $reply);
            return;
        }
        $outcome = $this->commands->run($fields);
        if ($outcome['failure'] !== null) {
            $reply->commandFailed($outcome['failure']);
            self::sendReply($reply->text());
            return;
        }
        if ($outcome['retr'] !== null) {
            self::sendRetr($reply, $outcome['currentDir'], $outcome['retr']['file'], $outcome['retr']['size']);
            return;
        }
        $reply->commandSucceeded($outcome['currentDir'], count($outcome['lists']), $outcome['uploadLimit']);
        foreach ($outcome['lists'] as $block) {
            $reply->addListBlock($block['path'], $block['lines']);
        }
        self::sendReply($reply->text());
    }

    private function store(array $fields, array $upload, PlumoxaReply $reply): void
    {
        // PHP keeps the submitted file name whole in full_path (8.1 on) and strips any path from name.
        $fileName = is_string($upload['full_path'] ?? null) ? $upload['full_path'] : $upload['name'];
        $currentDir = '';
        // An empty file name comes as "no file"; the name check refuses it.
        $failure = match ($upload['error']) {
            UPLOAD_ERR_OK, UPLOAD_ERR_NO_FILE
                => $this->commands->store($fields['dir'], $fileName, $upload, $currentDir),
            UPLOAD_ERR_INI_SIZE => PlumoxaFailure::tooLarge(plumoxa_ini_bytes('upload_max_filesize'),
                'upload_max_filesize', 'the file'),
            UPLOAD_ERR_FORM_SIZE => PlumoxaFailure::tooLarge((int) ($_POST['MAX_FILE_SIZE'] ?? 0), 'MAX_FILE_SIZE',
                'the file'),
            UPLOAD_ERR_NO_TMP_DIR => new PlumoxaFailure('failed', 'PHP has no temporary folder for uploads'),
            UPLOAD_ERR_CANT_WRITE
                => new PlumoxaFailure('failed', 'PHP could not write the upload to its temporary folder'),
            UPLOAD_ERR_EXTENSION => new PlumoxaFailure('failed', 'a PHP extension stopped the upload'),
            default => new PlumoxaFailure('failed', 'PHP refused the upload (error ' . (int) $upload['error'] . ')'),
        };
        if ($failure === null) {
            $reply->commandSucceeded($currentDir, 0);
        } else {
            $reply->commandFailed($failure);
        }
        self::sendReply($reply->text());
    }

    /** @return array<string, string>|null */
    private static function requiredFields(): ?array
    {
        $fields = [];
        foreach (['user', 'password', 'dir', 'cmd'] as $name) {
            if (!isset($_POST[$name]) || !is_string($_POST[$name])) {
                return null;
            }
            $fields[$name] = $_POST[$name];
        }
        foreach (['param0', 'param1'] as $name) {
            if (isset($_POST[$name]) && is_string($_POST[$name])) {
                $fields[$name] = $_POST[$name];
            }
        }
        return $fields;
    }

    // Credentials verified a short while ago pass at once. Otherwise both comparisons always run
    // and take the same time whatever the text: digests of equal length for the user,
    // password_verify for the password.
    private static function loginMatches(string $user, string $password): bool
    {
        $cache = new PlumoxaLoginCache(PLUMOXA_LOGIN_CACHE_DIR, (int) PLUMOXA_LOGIN_CACHE_SECONDS);
        if ($cache->remembers($user, $password)) {
            return true;
        }
        $userMatches = hash_equals(hash('sha256', PLUMOXA_USER), hash('sha256', $user));
        $passwordMatches = password_verify($password, PLUMOXA_PASSWORD_HASH);
        $matches = ($userMatches & $passwordMatches) === 1;
        if ($matches) {
            $cache->remember($user, $password);
        }
        return $matches;
    }

    private static function sendReply(string $text): void
    {
        header('Content-Type: text/html; charset=utf-8');
        echo $text;
    }

    /**
     * The file as one retr block, read and encoded piece by piece so that memory does not grow
     * with the file. The length is announced up front: a file that shrinks while it is sent ends
     * the reply short of it, which the client sees as a failed transfer.
     *
     * @param resource $file
     */
    private static function sendRetr(PlumoxaReply $reply, string $currentDir, $file, int $size): void
    {
        $reply->commandSucceeded($currentDir, 1);
        $reply->openRetrBlock();
        $closing = PlumoxaReply::retrClosing();
        @set_time_limit(0);
        @ini_set('zlib.output_compression', '0');
        while (ob_get_level() > 0) {
            ob_end_clean();
        }
        header('Content-Type: text/html; charset=utf-8');
        header('Content-Length: ' . (strlen($reply->text()) + intdiv($size + 2, 3) * 4 + strlen($closing)));
        echo $reply->text();
        $remaining = $size;
        while ($remaining > 0) {
            $piece = '';
            $wanted = min(PLUMOXA_RETR_PIECE_BYTES, $remaining);
            while (strlen($piece) < $wanted) {
                $read = fread($file, $wanted - strlen($piece));
                if ($read === false || $read === '') {
                    fclose($file);
                    return;
                }
                $piece .= $read;
            }
            $remaining -= strlen($piece);
            echo base64_encode($piece);
            flush();
        }
        fclose($file);
        echo $closing;
    }

    private static function badRequest(string $reason): void
    {
        http_response_code(400);
        header('Connection: close');
        header('Content-Type: text/plain; charset=utf-8');
        echo 'Bad request: ' . $reason . "\n";
    }
}

(new PlumoxaServer())->handle();
