//script count: 4
//Script 0:

function script0$init()
{
    this.Test = new Test();
    START = function (param1)
    {
        XML.setSettings(null);
        testcases = new Array();
        tc = 0;
        var _loc_2:* = param1.split(" ");
        return;
    } // end function
    ;
    TEST = function (param1, param2, param3)
    {
        AddTestCase(param1, param2, param3);
        return;
    } // end function
    ;
    TEST_XML = function (param1, param2, param3)
    {
        var _loc_4:* = typeof(param3);
        var _loc_5:* = typeof(param2);
        if (_loc_4 != "xml")
        {
            TEST(param1, new XML(), param3);
            return;
        }// end if
        if (_loc_5 == "string")
        {
            TEST(param1, param2, param3.toXMLString());
        }
        else if (_loc_5 == "number")
        {
            TEST(param1, String(param2), param3.toXMLString());
        }
        else
        {
            reportFailure("", "Bad TEST_XML usage: type of expected is \"+expected_t+\", should be number or string");
        }// end else if
        return;
    } // end function
    ;
    reportFailure = function (param1, param2)
    {
        trace("~FAILURE: " + param1 + " | " + param2);
        return;
    } // end function
    ;
    AddTestCase = function (param1, param2, param3)
    {
        var _loc_4:Number = tc++;
        testcases[_loc_4] = Assert.expectEq(param1, "|" + param2 + "|", "|" + param3 + "|");
        return;
    } // end function
    ;
    myGetNamespace = function (param1, param2)
    {
        if (param2 != undefined)
        {
            return param1.namespace(param2);
        }// end if
        return param1.namespace();
    } // end function
    ;
    NL = function ()
    {
        return "\n";
    } // end function
    ;
    BUG = function (param1)
    {
        return;
    } // end function
    ;
    END = function ()
    {
        return;
    } // end function
    ;
    START("13.4.4.37 - XML text()");
    x1 = <alpha>
    <bravo>one</bravo>
    <charlie>
        <bravo>two</bravo>
    </charlie>
</alpha>;
    TEST_XML(2, "one", x1.bravo.text());
    correct = new XMLList();
    correct = correct + new XML("one");
    correct = correct + new XML("two");
    TEST(3, correct, x1..bravo.text());
    TEST_XML(4, "", x1.charlie.text());
    TEST_XML(5, "", x1.foobar.text());
    TEST_XML(6, "one", x1.*.text());
    XML.prettyPrinting = false;
    xmlDoc = "<employee id=\'1\'>foo<firstname>John</firstname>bar<lastname>Walton</lastname>still<age>25</age>reading</employee>";
    MYXML = new XML(xmlDoc);
    Assert.expectEq("MYXML = new XML(xmlDoc), MYXML.text().toString()", "foobarstillreading", MYXML.text().toString());
    MYXML = new XML(xmlDoc);
    Assert.expectEq("MYXML = new XML(xmlDoc), MYXML.text() instanceof XMLList", true, MYXML.text() instanceof XMLList);
    MYXML = <XML></XML>;
    Assert.expectEq("MYXML = new XML(\'<XML></XML>\'), MYXML.text().toString()", "", MYXML.text().toString());
    MYXML = <XML></XML>;
    Assert.expectEq("MYXML = new XML(\'<XML></XML>\'), MYXML.text() instanceof XMLList", true, MYXML.text() instanceof XMLList);
    xmlDoc = <a>b</a>;
    MYXML = new XML(xmlDoc);
    Assert.expectEq("MYXML = new XML(xmlDoc), MYXML.text().toString()", "b", MYXML.text().toString());
    MYXML = new XML(xmlDoc);
    MYXML.setName("c");
    Assert.expectEq("MYXML = new XML(xmlDoc), MYXML.text().toString()", "b", MYXML.text().toString());
    var _loc_1:* = END();
    return _loc_1;
} // end function

public class Test extends Object
{

    public function Test()
    {
        super();
        return;
    } // end function

}
private var START:Object;
private var TEST:Object;
private var TEST_XML:Object;
private var reportFailure:Object;
private var AddTestCase:Object;
private var myGetNamespace:Object;
private var NL:Object;
private var BUG:Object;
private var END:Object;
private var xmlDoc:Object;

//Script 1:

function script1$init()
{
    this.Assert = new com.adobe.test::Assert();
    return;
} // end function

public class Assert extends Object
{
    private static const PASSED:Object = " PASSED!";
    private static const FAILED:Object = " FAILED! expected: ";

    public function Assert()
    {
        super();
        return;
    } // end function

    public static function expectEq(param1:String, param2, param3) : Boolean
    {
        if (param3 != param3)
        {
            if (typeof(param3) == "object")
            {
                param3 = "NaN object";
            }
            else
            {
                param3 = "NaN number";
            }// end if
        }// end else if
        if (param2 != param2)
        {
            if (typeof(param2) == "object")
            {
                param2 = "NaN object";
            }
            else
            {
                param2 = "NaN number";
            }// end if
        }// end else if
        var _loc_4:* = "";
        if (param2 === param3)
        {
            if (typeof(param2) != typeof(param3) && !(typeof(param2) == "float" && typeof(param3) == "number" || typeof(param3) == "float" && typeof(param2) == "number"))
            {
                _loc_4 = "type error";
            }
            else
            {
                _loc_4 = "true";
            }// end else if
        }
        else
        {
            _loc_4 = "false";
            if (typeof(param3) == "number" && typeof(param2) == "number" && Math.abs(param3 - param2) < 1e-07)
            {
                _loc_4 = "true";
            }// end if
        }// end else if
        printResult(param1, param2, param3, _loc_4);
        if (_loc_4 == "true")
        {
            return true;
        }// end if
        return false;
    } // end function

    public static function expectError(param1:String, param2:String, param3:Function) : Boolean
    {
        var description:* = param1;
        var expectedError:* = param2;
        var testFunction:* = param3;
        var actualErrorString:String = "No errors.";
        var actualError:* = null;
        try
        {
            testFunction();
        }// end try
        catch (e)
        {
            actualErrorString = e.toString();
            actualError = e;
        }// end catch
        Utils.grabError(actualError, expectedError);
        return expectEq(description, expectedError, actualErrorString.substr(0, expectedError.length));
    } // end function

    private static function printResult(param1:String, param2, param3, param4:String) : void
    {
        if (param4 == "true")
        {
            param1 = param1 + PASSED;
        }
        else if (param4 == "false")
        {
            param1 = param1 + (FAILED + param2 + " got: " + param3);
        }
        else if (param4 == "type error")
        {
            param1 = param1 + (FAILED + param2 + " Type Mismatch - Expected Type: " + (typeof(param2)) + ", Result Type: " + (typeof(param3)));
        }
        else
        {
            param1 = param1 + (FAILED + " UNEXPECTED ERROR - see Assert.as:printResult()");
        }// end else if
        print(param1);
        return;
    } // end function

    public function expectTrue(param1:String, param2) : Boolean
    {
        return expectEq(param1, true, param2);
    } // end function

    public function expectFalse(param1:String, param2) : Boolean
    {
        return expectEq(param1, false, param2);
    } // end function

    public function expectNull(param1:String, param2) : Boolean
    {
        return expectEq(param1, null, param2);
    } // end function

    public function expectType(param1:String, param2, param3) : Boolean
    {
        var _loc_4:* = param3 is param2;
        printResult(param1, param2, param3, "type error");
        return _loc_4;
    } // end function

    public function pass(param1:String) : void
    {
        print(param1 + PASSED);
        return;
    } // end function

    public function fail(param1:String) : void
    {
        print(param1 + FAILED);
        return;
    } // end function

}

//Script 2:

function script2$init()
{
    return;
} // end function


public function print(... args) : void
{
    var _loc_2:* = 0;
    while (_loc_2 < args.length)
    {
        // label
        trace(args[_loc_2]);
        _loc_2++;
    }// end while
    return;
} // end function

//Script 3:

function script3$init()
{
    this.Utils = new com.adobe.test::Utils();
    return;
} // end function

public class Utils extends Object
{
    public static var GLOBAL:Object = "[object global]";
    public static var PASSED:Object = " PASSED!";
    public static var FAILED:Object = " FAILED! expected: ";
    public static var PACKAGELIST:Object = "{public,$1$private}::";
    public static var ARGUMENTERROR:Object = "ArgumentError: Error #";
    public static var TYPEERROR:Object = "TypeError: Error #";
    public static var REFERENCEERROR:Object = "ReferenceError: Error #";
    public static var RANGEERROR:Object = "RangeError: Error #";
    public static var URIERROR:Object = "URIError: Error #";
    public static var EVALERROR:Object = "EvalError: Error #";
    public static var VERIFYERROR:Object = "VerifyError: Error #";

    public function Utils()
    {
        super();
        return;
    } // end function

    public static function grabError(param1, param2:String) : String
    {
        var _loc_6:String = null;
        var _loc_3:int = param2.indexOf("Error:");
        var _loc_4:String = param2.substr(0, _loc_3 + 5);
        if (_loc_4 == "TypeError")
        {
            Assert.expectEq("Asserting for TypeError", true, param1 is TypeError);
        }
        else if (_loc_4 == "ArgumentError")
        {
            Assert.expectEq("Asserting for ArgumentError", true, param1 is ArgumentError);
        }// end else if
        var _loc_5:int = param2.indexOf("Error #");
        if (_loc_5 >= 0)
        {
            _loc_6 = param2.substr(_loc_5, 11);
        }
        else
        {
            _loc_6 = param2;
        }// end else if
        return _loc_6;
    } // end function

    public static function argumentError(param1)
    {
        return param1.slice(0, ARGUMENTERROR.length + 4);
    } // end function

    public static function typeError(param1)
    {
        return param1.slice(0, TYPEERROR.length + 4);
    } // end function

    public static function referenceError(param1)
    {
        return param1.slice(0, REFERENCEERROR.length + 4);
    } // end function

    public static function rangeError(param1)
    {
        return param1.slice(0, RANGEERROR.length + 4);
    } // end function

    public static function uriError(param1)
    {
        return param1.slice(0, URIERROR.length + 4);
    } // end function

    public static function evalError(param1)
    {
        return param1.slice(0, EVALERROR.length + 4);
    } // end function

    public static function verifyError(param1)
    {
        return param1.slice(0, VERIFYERROR.length + 4);
    } // end function

    public static function parseError(param1:String, param2:int) : String
    {
        if (param1.length > param2)
        {
            param1 = param1.substring(0, param2);
        }// end if
        return param1;
    } // end function

}


