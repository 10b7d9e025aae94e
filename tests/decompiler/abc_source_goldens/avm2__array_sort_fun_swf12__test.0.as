//script count: 1
//Script 0:

function script0$init()
{
    this.Test = new Test();
    return;
} // end function

public class Test extends MovieClip
{

    public function Test()
    {
        super();
        var compareA:Function = function (param1:Number, param2:Number) : Number
        {
            return param1 - param2;
        } // end function
        ;
        var compareB:Function = function (param1:Number, param2:Number) : Number
        {
            if (param1 < param2)
            {
                return -1;
            }// end if
            if (param1 > param2)
            {
                return 1;
            }// end if
            return 0;
        } // end function
        ;
        var nums:* = [2.1, 2, 1.9, 1.1, 0.9, 0, -0.1, -0.5, -0.9, -1, -1.1, -1.5, -1.9, -2, -2.1];
        trace(nums.sort(compareA));
        trace(nums.sort(compareB));
        return;
    } // end function

}


